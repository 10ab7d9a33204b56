BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:


INT 20H


_label0_     DD 0
_label1_     DD 0
_label2_     DD 0
_label3_     DD 0
_label4_     DD 0
_label5_     DD 0

@RUNTIME@


END
