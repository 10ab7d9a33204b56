BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc0_:
RETN

_ENTRY_:
CALL _proc0_


INT 20H



@RUNTIME@


END
