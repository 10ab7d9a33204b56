BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
PUSH WORD _string0_
CALL _print_string_
PUSH WORD _string1_
CALL _print_string_
PUSH WORD _string2_
CALL _print_string_


INT 20H


_string0_     DB 'a',10,'b',0
_string1_     DB 10,0
_string2_     DB '	x',26,'é',0
@RUNTIME@


END
