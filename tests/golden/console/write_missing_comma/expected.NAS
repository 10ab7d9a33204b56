BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
PUSH WORD _string0_
CALL _print_string_


INT 20H


_string0_     DB 'a',0
@RUNTIME@


END
