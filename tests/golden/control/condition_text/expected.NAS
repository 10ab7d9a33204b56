BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
PUSH DWORD [_label0_]
PUSH DWORD 1
CALL _add_

PUSH DWORD [_label1_]
PUSH DWORD 2
CALL _mul_


POP EBX
POP EAX
CMP EAX,EBX
JE _if0_
jmp _else0_
_if0_:
PUSH DWORD 0
POP DWORD [_label0_]

jmp _endif0_
_else0_:
_endif0_:
_repstart0_:
PUSH DWORD [_label0_]
CALL _neg_
PUSH DWORD [_label1_]
PUSH DWORD 1
CALL _sub_


POP EBX
POP EAX
CMP EAX,EBX
JNL _repend0_
PUSH DWORD [_label0_]
PUSH DWORD 1
CALL _add_

POP DWORD [_label0_]

jmp _repstart0_
_repend0_:
_repstart1_:
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]
CALL _neg_

POP EBX
POP EAX
CMP EAX,EBX
JGE _repend1_
jmp _repstart1_
_repend1_:
PUSH DWORD [_label1_]
PUSH DWORD 1
CALL _add_

POP DWORD [_label0_]
PUSH DWORD [_label1_]
PUSH DWORD 2
CALL _mul_

POP DWORD [_forvar0_]
_forloop0_:
MOV EAX, [_label0_]
CMP EAX,DWORD [_forvar0_]
JLE _forstart0_
JMP _forend0_
_forstart0_: INC DWORD [_label0_]
JMP _forloop0_
_forend0_:


INT 20H


_label0_     DD 0
_label1_     DD 0



_forvar0_     DD 0
@RUNTIME@


END
