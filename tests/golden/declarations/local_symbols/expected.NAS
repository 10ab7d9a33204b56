BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc2_:
PUSH DWORD 4
POP DWORD [_loclabel0_]

PUSH DWORD [_loclabel0_]
POP DWORD [_loclabel1_]

PUSH DWORD [_loclabel1_]
POP DWORD [_label1_]

ADD [_loclabel0_], DWORD 4
RETN

_proc3_:
PUSH DWORD 7
POP DWORD [_loclabel4_]

PUSH DWORD [_loclabel4_]
POP DWORD [_label0_]

CALL _proc2_
RETN

_ENTRY_:
PUSH DWORD 1
POP DWORD [_label0_]

CALL _proc3_


INT 20H


_label0_     DD 0
_label1_     DD 0



_loclabel0_     DD 0
_loclabel1_     DD 0
_loclabel2_     DD 0
_loclabel3_     DD 0
_loclabel4_     DD 0
@RUNTIME@


END
