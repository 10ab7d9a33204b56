BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc1_:
RETN

_proc2_:
PUSH DWORD 1
POP DWORD [_loclabel2_]

RETN

_proc2_:
RETN

_ENTRY_:
PUSH DWORD 1
POP DWORD [_label0_]

CALL _proc2_


INT 20H


_label0_     DD 0
_label1_     DD 0



_loclabel0_     DD 0
_loclabel1_     DD 0
_loclabel2_     DD 0
@RUNTIME@


END
