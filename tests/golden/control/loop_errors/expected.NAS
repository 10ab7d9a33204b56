BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
_repstart0_:
INC DWORD [_label0_]
PUSH DWORD [_label0_]
PUSH DWORD 3

POP EBX
POP EAX
CMP EAX,EBX
jmp _repstart0_
_repend0_:
_repstart1_:
PUSH DWORD [_label0_]
PUSH DWORD 0

POP EBX
POP EAX
CMP EAX,EBX
DEC DWORD [_label0_]
jmp _repstart1_
_repend1_:
_repstart2_:
PUSH DWORD [_label0_]
PUSH DWORD 0

POP EBX
POP EAX
CMP EAX,EBX
JNG _repend2_
DEC DWORD [_label0_]
jmp _repstart2_
_repend2_:
_repstart3_:
INC DWORD [_label0_]
PUSH DWORD [_label0_]
PUSH DWORD 1

POP EBX
POP EAX
CMP EAX,EBX
JE _repend3_
jmp _repstart3_
_repend3_:
_repstart4_:
PUSH DWORD [_label0_]
PUSH DWORD 0

POP EBX
POP EAX
CMP EAX,EBX
JNL _repend4_
jmp _repstart4_
_repend4_:


INT 20H


_label0_     DD 0

@RUNTIME@


END
