BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc0_:
CALL _proc0_
RETN

_proc2_:
CALL _proc0_
PUSH DWORD 1
POP DWORD [_label1_]

CALL _proc2_
RETN

_ENTRY_:
PUSH DWORD 1
POP DWORD [_label1_]

CALL _proc2_
CALL _proc0_


INT 20H


_label1_     DD 0

@RUNTIME@


END
