BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
PUSH WORD _label0_
CALL _input_longint_


INT 20H


_label0_     DD 0
_label1_     DD 0

@RUNTIME@


END
