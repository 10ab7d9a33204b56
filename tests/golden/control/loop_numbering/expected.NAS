BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc2_:
_repstart0_:
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]

POP EBX
POP EAX
CMP EAX,EBX
JNL _repend0_
INC DWORD [_label0_]
jmp _repstart0_
_repend0_:
_repstart1_:
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]

POP EBX
POP EAX
CMP EAX,EBX
JE _repend1_
_repstart2_:
DEC DWORD [_label1_]
PUSH DWORD [_label1_]
PUSH DWORD 0

POP EBX
POP EAX
CMP EAX,EBX
JE _repend2_
jmp _repstart2_
_repend2_:
jmp _repstart1_
_repend1_:
RETN

_ENTRY_:
_repstart3_:
INC DWORD [_label0_]
DEC DWORD [_label1_]
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]

POP EBX
POP EAX
CMP EAX,EBX
JGE _repend3_
jmp _repstart3_
_repend3_:
_repstart4_:
_repstart5_:
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]

POP EBX
POP EAX
CMP EAX,EBX
JNG _repend5_
DEC DWORD [_label0_]
jmp _repstart5_
_repend5_:
_repstart6_:
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]

POP EBX
POP EAX
CMP EAX,EBX
JNLE _repend6_
INC DWORD [_label0_]
jmp _repstart6_
_repend6_:
_repstart7_:
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]

POP EBX
POP EAX
CMP EAX,EBX
JNGE _repend7_
DEC DWORD [_label0_]
jmp _repstart7_
_repend7_:
_repstart8_:
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]

POP EBX
POP EAX
CMP EAX,EBX
JNE _repend8_
INC DWORD [_label0_]
jmp _repstart8_
_repend8_:
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]

POP EBX
POP EAX
CMP EAX,EBX
JNE _repend4_
jmp _repstart4_
_repend4_:
_repstart9_:
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]

POP EBX
POP EAX
CMP EAX,EBX
JL _repend9_
jmp _repstart9_
_repend9_:
_repstart10_:
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]

POP EBX
POP EAX
CMP EAX,EBX
JG _repend10_
jmp _repstart10_
_repend10_:
_repstart11_:
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]

POP EBX
POP EAX
CMP EAX,EBX
JLE _repend11_
jmp _repstart11_
_repend11_:


INT 20H


_label0_     DD 0
_label1_     DD 0

@RUNTIME@


END
