BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
PUSH DWORD [_label1_]
PUSH DWORD 1

POP EBX
POP EAX
CMP EAX,EBX
jmp _else0_
_if0_:
PUSH DWORD 1
POP DWORD [_label0_]

jmp _endif0_
_else0_:
_endif0_:
PUSH DWORD [_label0_]
PUSH DWORD [_label1_]

POP EBX
POP EAX
CMP EAX,EBX
JE _if1_
jmp _else1_
_if1_:
PUSH DWORD 1
POP DWORD [_label1_]

jmp _endif1_
_else1_:
_endif1_:
PUSH DWORD 2
POP DWORD [_label1_]

PUSH DWORD [_label0_]
PUSH DWORD 0

POP EBX
POP EAX
CMP EAX,EBX
JG _if2_
jmp _else2_
_if2_:
PUSH DWORD 3
POP DWORD [_label1_]

jmp _endif2_
_else2_:
_endif2_:
PUSH DWORD [_label0_]
PUSH DWORD 0

POP EBX
POP EAX
CMP EAX,EBX
JL _if3_
jmp _else3_
_if3_:
jmp _endif3_
_else3_:
PUSH DWORD 4
POP DWORD [_label1_]

jmp _endif3_
_endif3_:
PUSH DWORD [_label0_]
PUSH DWORD 0

POP EBX
POP EAX
CMP EAX,EBX
JNE _if4_
jmp _else4_
_if4_:
PUSH DWORD 5
POP DWORD [_label1_]

jmp _endif4_
_else4_:
jmp _endif4_
_endif4_:


INT 20H


_label0_     DD 0
_label1_     DD 0

@RUNTIME@


END
