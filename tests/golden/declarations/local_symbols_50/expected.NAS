BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc0_:
PUSH DWORD 2
POP DWORD [_loclabel48_]

RETN

_proc1_:
PUSH DWORD 1
POP DWORD [_loclabel99_]

RETN

_ENTRY_:
CALL _proc0_
CALL _proc1_


INT 20H





_loclabel0_     DD 0
_loclabel1_     DD 0
_loclabel2_     DD 0
_loclabel3_     DD 0
_loclabel4_     DD 0
_loclabel5_     DD 0
_loclabel6_     DD 0
_loclabel7_     DD 0
_loclabel8_     DD 0
_loclabel9_     DD 0
_loclabel10_     DD 0
_loclabel11_     DD 0
_loclabel12_     DD 0
_loclabel13_     DD 0
_loclabel14_     DD 0
_loclabel15_     DD 0
_loclabel16_     DD 0
_loclabel17_     DD 0
_loclabel18_     DD 0
_loclabel19_     DD 0
_loclabel20_     DD 0
_loclabel21_     DD 0
_loclabel22_     DD 0
_loclabel23_     DD 0
_loclabel24_     DD 0
_loclabel25_     DD 0
_loclabel26_     DD 0
_loclabel27_     DD 0
_loclabel28_     DD 0
_loclabel29_     DD 0
_loclabel30_     DD 0
_loclabel31_     DD 0
_loclabel32_     DD 0
_loclabel33_     DD 0
_loclabel34_     DD 0
_loclabel35_     DD 0
_loclabel36_     DD 0
_loclabel37_     DD 0
_loclabel38_     DD 0
_loclabel39_     DD 0
_loclabel40_     DD 0
_loclabel41_     DD 0
_loclabel42_     DD 0
_loclabel43_     DD 0
_loclabel44_     DD 0
_loclabel45_     DD 0
_loclabel46_     DD 0
_loclabel47_     DD 0
_loclabel48_     DD 0
_loclabel49_     DD 0
_loclabel50_     DD 0
_loclabel51_     DD 0
_loclabel52_     DD 0
_loclabel53_     DD 0
_loclabel54_     DD 0
_loclabel55_     DD 0
_loclabel56_     DD 0
_loclabel57_     DD 0
_loclabel58_     DD 0
_loclabel59_     DD 0
_loclabel60_     DD 0
_loclabel61_     DD 0
_loclabel62_     DD 0
_loclabel63_     DD 0
_loclabel64_     DD 0
_loclabel65_     DD 0
_loclabel66_     DD 0
_loclabel67_     DD 0
_loclabel68_     DD 0
_loclabel69_     DD 0
_loclabel70_     DD 0
_loclabel71_     DD 0
_loclabel72_     DD 0
_loclabel73_     DD 0
_loclabel74_     DD 0
_loclabel75_     DD 0
_loclabel76_     DD 0
_loclabel77_     DD 0
_loclabel78_     DD 0
_loclabel79_     DD 0
_loclabel80_     DD 0
_loclabel81_     DD 0
_loclabel82_     DD 0
_loclabel83_     DD 0
_loclabel84_     DD 0
_loclabel85_     DD 0
_loclabel86_     DD 0
_loclabel87_     DD 0
_loclabel88_     DD 0
_loclabel89_     DD 0
_loclabel90_     DD 0
_loclabel91_     DD 0
_loclabel92_     DD 0
_loclabel93_     DD 0
_loclabel94_     DD 0
_loclabel95_     DD 0
_loclabel96_     DD 0
_loclabel97_     DD 0
_loclabel98_     DD 0
_loclabel99_     DD 0
@RUNTIME@


END
