BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc4_:
PUSH WORD _loclabel0_
CALL _input_longint_
PUSH WORD _string0_
CALL _print_string_
RETN

_ENTRY_:
CALL _print_endl_
PUSH WORD _string1_
CALL _print_string_
PUSH WORD _string2_
CALL _print_string_
PUSH DWORD 1
CALL _print_longint_

PUSH DWORD 2
CALL _neg_
CALL _print_longint_

PUSH WORD _string3_
CALL _print_string_
CALL _print_endl_
PUSH WORD _string4_
CALL _print_string_
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]
CALL _add_

CALL _print_longint_

CALL _print_endl_
CALL _input_
PUSH WORD _label3_
CALL _input_longint_
CALL _clrscr_
PUSH DWORD 0
PUSH DWORD 0
CALL _gotoxy_
CALL _wherex_
PUSH DWORD 1
CALL _add_

CALL _wherey_
CALL _gotoxy_


INT 20H


_label0_     DD 0
_label1_     DD 0
_label2_     DD 0
_label3_     DD 0



_string0_     DB '',0
_string1_     DB 'a',0
_string2_     DB 'a',0
_string3_     DB 'x',0
_string4_     DB 'Sum: ',0


_loclabel0_     DD 0
@RUNTIME@


END
