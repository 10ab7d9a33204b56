BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc0_:
RETN

_proc1_:
PUSH DWORD [_loclabel0_]
POP DWORD [_loclabel0_]

RETN

_ENTRY_:
CALL _proc0_


INT 20H





_loclabel0_     DD 0
@RUNTIME@


END
