BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc2_:
PUSH DWORD 2
RETN

_ENTRY_:
PUSH DWORD [_label0_]
PUSH DWORD 1
CALL _add_

PUSH DWORD 2
PUSH DWORD 4
PUSH DWORD 5
PUSH DWORD 6
POP DWORD [_label0_]

PUSH DWORD 7


INT 20H


_label0_     DD 0



_loclabel0_     DD 0
@RUNTIME@


END
