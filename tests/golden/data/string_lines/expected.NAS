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
PUSH WORD _string3_
CALL _print_string_
PUSH WORD _string4_
CALL _print_string_
PUSH WORD _string5_
CALL _print_string_
PUSH WORD _string6_
CALL _print_string_
PUSH WORD _string7_
CALL _print_string_
PUSH WORD _string8_
CALL _print_string_
CALL _print_endl_


INT 20H


_string0_     DB '',0
_string1_     DB 'Hello',0
_string2_     DB 10,0
_string3_     DB 'ab',10,0
_string4_     DB 10,10,'a',0
_string5_     DB 'a',26,'b	c{x}}Èÿ',0
_string6_     DB 'Hello',0
_string7_     DB 'x',0
_string8_     DB 'y',0
@RUNTIME@


END
