BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
PUSH DWORD 2
POP DWORD [_label2_]



INT 20H


_label2_     DD 0

@RUNTIME@


END
