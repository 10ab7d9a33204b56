BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
