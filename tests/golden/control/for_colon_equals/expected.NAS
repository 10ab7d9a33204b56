BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
POP DWORD [_label0_]
POP DWORD [_forvar0_]
_forloop0_:
MOV EAX, [_label0_]
CMP EAX,DWORD [_forvar0_]
JMP _forloop0_
_forend0_:


INT 20H


_label0_     DD 0



_forvar0_     DD 0
@RUNTIME@


END
