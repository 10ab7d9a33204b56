BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc2_:
PUSH DWORD [_label1_]
POP DWORD [_loclabel0_]
PUSH DWORD [_label0_]
PUSH DWORD 1
CALL _sub_

POP DWORD [_forvar0_]
_forloop0_:
MOV EAX, [_loclabel0_]
CMP EAX,DWORD [_forvar0_]
JGE _forstart0_
JMP _forend0_
_forstart0_: DEC DWORD [_loclabel0_]
PUSH DWORD 0
POP DWORD [_label0_]
PUSH DWORD [_loclabel0_]
POP DWORD [_forvar1_]
_forloop1_:
MOV EAX, [_label0_]
CMP EAX,DWORD [_forvar1_]
JLE _forstart1_
JMP _forend1_
_forstart1_: INC DWORD [_label0_]
PUSH DWORD 0
POP DWORD [_label1_]

JMP _forloop1_
_forend1_:
JMP _forloop0_
_forend0_:
RETN

_ENTRY_:
PUSH DWORD 1
POP DWORD [_label0_]
PUSH DWORD 10
POP DWORD [_forvar2_]
_forloop2_:
MOV EAX, [_label0_]
CMP EAX,DWORD [_forvar2_]
JLE _forstart2_
JMP _forend2_
_forstart2_: INC DWORD [_label0_]
CALL _proc2_
JMP _forloop2_
_forend2_:
PUSH DWORD 3
POP DWORD [_label1_]
PUSH DWORD 1
POP DWORD [_forvar3_]
_forloop3_:
MOV EAX, [_label1_]
CMP EAX,DWORD [_forvar3_]
JGE _forstart3_
JMP _forend3_
_forstart3_: DEC DWORD [_label1_]
JMP _forloop3_
_forend3_:


INT 20H


_label0_     DD 0
_label1_     DD 0



_forvar0_     DD 0
_forvar1_     DD 0
_forvar2_     DD 0
_forvar3_     DD 0


_loclabel0_     DD 0
@RUNTIME@


END
