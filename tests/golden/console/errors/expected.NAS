BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
PUSH WORD _string0_
CALL _print_string_
CALL _print_endl_
PUSH DWORD 1
CALL _print_longint_

PUSH DWORD 1
CALL _print_longint_

PUSH WORD _label0_
CALL _input_longint_
CALL _input_longint_
PUSH WORD _label0_
CALL _input_longint_
PUSH WORD _label1_
CALL _input_longint_
CALL _input_longint_
CALL _clrscr_
PUSH DWORD 1
PUSH DWORD 2
CALL _gotoxy_
PUSH DWORD 1
PUSH DWORD 2
CALL _gotoxy_
PUSH DWORD 1
PUSH DWORD 2
CALL _gotoxy_
PUSH DWORD 1
PUSH DWORD 2
CALL _gotoxy_


INT 20H


_label0_     DD 0



_string0_     DB 'x',0
@RUNTIME@


END
