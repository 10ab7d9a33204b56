BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
PUSH DWORD -7
POP DWORD [_label0_]



INT 20H


_label0_     DD 0

@RUNTIME@


END
