BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
PUSH DWORD 1
PUSH DWORD 2
POP DWORD [_forvar0_]
_forloop0_:
_]
CMP EAX,DWORD [_forvar0_]
JLE _forstart0_
JMP _forend0_
_forstart0_: INC DWORD _]
INC DWORD [_label0_]
JMP _forloop0_
_forend0_:
PUSH DWORD 1
POP DWORD [_label1_]
PUSH DWORD 0
POP DWORD [_forvar1_]
_forloop1_:
MOV EAX, [_label1_]
CMP EAX,DWORD [_forvar1_]
JGE _forstart1_
JMP _forend1_
_forstart1_: DEC DWORD [_label1_]
INC DWORD [_label0_]
JMP _forloop1_
_forend1_:
PUSH DWORD 1
PUSH DWORD 3
POP DWORD [_forvar2_]
_forloop2_:
_]
CMP EAX,DWORD [_forvar2_]
JLE _forstart2_
JMP _forend2_
_forstart2_: INC DWORD _]
INC DWORD [_label0_]
JMP _forloop2_
_forend2_:
PUSH DWORD 1
POP DWORD [_label0_]
PUSH DWORD 3
POP DWORD [_forvar3_]
_forloop3_:
MOV EAX, [_label0_]
CMP EAX,DWORD [_forvar3_]
INC DWORD [_label0_]
JMP _forloop3_
_forend3_:
PUSH DWORD 1
POP DWORD [_label0_]
PUSH DWORD 3
POP DWORD [_forvar4_]
_forloop4_:
MOV EAX, [_label0_]
CMP EAX,DWORD [_forvar4_]
JLE _forstart4_
JMP _forend4_
_forstart4_: INC DWORD [_label0_]
INC DWORD [_label0_]
JMP _forloop4_
_forend4_:
PUSH DWORD 1
POP DWORD [_label0_]
PUSH DWORD 3
POP DWORD [_forvar5_]
_forloop5_:
MOV EAX, [_label0_]
CMP EAX,DWORD [_forvar5_]
JLE _forstart5_
JMP _forend5_
_forstart5_: INC DWORD [_label0_]
JMP _forloop5_
_forend5_:


INT 20H


_label0_     DD 0



_forvar0_     DD 0
_forvar1_     DD 0
_forvar2_     DD 0
_forvar3_     DD 0
_forvar4_     DD 0
_forvar5_     DD 0
@RUNTIME@


END
