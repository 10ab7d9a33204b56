BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
_repstart0_:
INC DWORD [_label0_]

POP EBX
POP EAX
CMP EAX,EBX
jmp _repstart0_
_repend0_:


INT 20H


_label0_     DD 0

@RUNTIME@


END
