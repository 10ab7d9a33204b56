BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc6_:
ADD [_label2_], DWORD 100
ADD [_label2_], DWORD 102
PUSH DWORD 100
POP DWORD [_label2_]

RETN

_ENTRY_:
ADD [_label2_], DWORD 1
ADD [_label2_], DWORD 2
ADD [_label2_], DWORD -7
ADD [_label2_], DWORD 7
ADD [_label2_], DWORD -2147483648
ADD [_label2_], DWORD 3
ADD [_label2_], DWORD -5
PUSH DWORD -7
POP DWORD [_label2_]

SUB [_label2_], DWORD -7


INT 20H


_label2_     DD 0



_loclabel0_     DD 0
_loclabel1_     DD 0
@RUNTIME@


END
