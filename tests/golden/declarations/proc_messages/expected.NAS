BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_


RETN

_proc0_:
RETN

_proc1_:
RETN

_proc2_:
RETN

_ENTRY_:
CALL _proc0_
CALL _proc1_
CALL _proc2_


INT 20H



@RUNTIME@


END
