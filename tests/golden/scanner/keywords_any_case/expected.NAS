BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
PUSH DWORD 1
POP DWORD [_label0_]

PUSH DWORD [_label0_]
POP DWORD [_label1_]

CALL _print_endl_
ADD [_label2_], DWORD 2


INT 20H


_label0_     DD 0
_label1_     DD 0
_label2_     DD 0
_label3_     DD 0
_label4_     DD 0
_label5_     DD 0

@RUNTIME@


END
