BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
CALL _clrscr_


INT 20H
@RUNTIME@


END
