BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc5_:
PUSH DWORD [_label2_]
PUSH DWORD 10
CALL _mod_

POP DWORD [_loclabel0_]

PUSH WORD _string0_
CALL _print_string_
PUSH DWORD [_loclabel0_]
CALL _print_longint_

CALL _print_endl_
RETN

_proc7_:
PUSH DWORD 3
POP DWORD [_loclabel2_]
PUSH DWORD 1
POP DWORD [_forvar0_]
_forloop0_:
MOV EAX, [_loclabel2_]
CMP EAX,DWORD [_forvar0_]
JGE _forstart0_
JMP _forend0_
_forstart0_: DEC DWORD [_loclabel2_]
PUSH DWORD [_label2_]
PUSH DWORD [_loclabel2_]
CALL _add_
POP DWORD [_label2_]

PUSH DWORD [_label2_]
PUSH DWORD 100

POP EBX
POP EAX
CMP EAX,EBX
JG _if0_
jmp _else0_
_if0_:
PUSH DWORD [_label2_]
PUSH DWORD 100
CALL _sub_
POP DWORD [_label2_]

jmp _endif0_
_else0_:
_endif0_:
JMP _forloop0_
_forend0_:
PUSH DWORD [_loclabel2_]
PUSH DWORD 0

POP EBX
POP EAX
CMP EAX,EBX
JNE _if1_
jmp _else1_
_if1_:
PUSH DWORD 1
POP DWORD [_label6_]

jmp _endif1_
_else1_:
PUSH DWORD 0
POP DWORD [_label6_]

jmp _endif1_
_endif1_:
RETN

_ENTRY_:
CALL _clrscr_
CALL _wherex_
PUSH DWORD 1
CALL _add_

CALL _wherey_
PUSH DWORD 1
CALL _sub_

CALL _gotoxy_
PUSH WORD _label4_
CALL _input_longint_
CALL _input_
PUSH DWORD 0
POP DWORD [_label2_]

PUSH DWORD 1
POP DWORD [_label3_]
PUSH DWORD [_label4_]
POP DWORD [_forvar1_]
_forloop1_:
MOV EAX, [_label3_]
CMP EAX,DWORD [_forvar1_]
JLE _forstart1_
JMP _forend1_
_forstart1_: INC DWORD [_label3_]
CALL _proc7_
JMP _forloop1_
_forend1_:
_repstart0_:
PUSH DWORD [_label2_]
PUSH DWORD 10

POP EBX
POP EAX
CMP EAX,EBX
JNGE _repend0_
PUSH DWORD [_label2_]
PUSH DWORD 2
CALL _div_
POP DWORD [_label2_]

jmp _repstart0_
_repend0_:
_repstart1_:
PUSH DWORD [_label3_]
PUSH DWORD 0

POP EBX
POP EAX
CMP EAX,EBX
JNL _repend1_
PUSH DWORD 0
POP DWORD [_label3_]

jmp _repstart1_
_repend1_:
_repstart2_:
ADD [_label2_], DWORD 6
SUB [_label2_], DWORD -3
INC DWORD [_label4_]
DEC DWORD [_label4_]
PUSH DWORD [_label4_]
PUSH DWORD 7
CALL _mod_
POP DWORD [_label4_]

PUSH DWORD [_label2_]
PUSH DWORD 1
CALL _neg_
CALL _mul_
POP DWORD [_label2_]

PUSH DWORD [_label2_]
PUSH DWORD 0

POP EBX
POP EAX
CMP EAX,EBX
JLE _repend2_
jmp _repstart2_
_repend2_:
PUSH DWORD [_label2_]
PUSH DWORD 0

POP EBX
POP EAX
CMP EAX,EBX
JE _if2_
jmp _else2_
_if2_:
CALL _proc5_
jmp _endif2_
_else2_:
_endif2_:
PUSH WORD _string1_
CALL _print_string_
PUSH DWORD [_label2_]
CALL _print_longint_

PUSH WORD _string2_
CALL _print_string_
PUSH DWORD [_label4_]
PUSH DWORD 2
CALL _mul_

PUSH DWORD [_label3_]
PUSH DWORD 1
CALL _add_

PUSH DWORD 2
CALL _div_

CALL _sub_

CALL _print_longint_

CALL _print_endl_


INT 20H


_label2_     DD 0
_label3_     DD 0
_label4_     DD 0
_label6_     DD 0



_string0_     DB 'Last digit: ',0
_string1_     DB 'Total: ',0
_string2_     DB ', n: ',0


_forvar0_     DD 0
_forvar1_     DD 0


_loclabel0_     DD 0
_loclabel1_     DD 0
_loclabel2_     DD 0
@RUNTIME@


END
