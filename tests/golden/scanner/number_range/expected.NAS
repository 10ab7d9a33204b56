BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
ADD [_label0_], DWORD 2147483647
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 7


INT 20H


_label0_     DD 0

@RUNTIME@


END
