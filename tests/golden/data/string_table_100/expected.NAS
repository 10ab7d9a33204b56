BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
PUSH WORD _string0_
CALL _print_string_
PUSH WORD _string1_
CALL _print_string_
PUSH WORD _string2_
CALL _print_string_
PUSH WORD _string3_
CALL _print_string_
PUSH WORD _string4_
CALL _print_string_
PUSH WORD _string5_
CALL _print_string_
PUSH WORD _string6_
CALL _print_string_
PUSH WORD _string7_
CALL _print_string_
PUSH WORD _string8_
CALL _print_string_
PUSH WORD _string9_
CALL _print_string_
PUSH WORD _string10_
CALL _print_string_
PUSH WORD _string11_
CALL _print_string_
PUSH WORD _string12_
CALL _print_string_
PUSH WORD _string13_
CALL _print_string_
PUSH WORD _string14_
CALL _print_string_
PUSH WORD _string15_
CALL _print_string_
PUSH WORD _string16_
CALL _print_string_
PUSH WORD _string17_
CALL _print_string_
PUSH WORD _string18_
CALL _print_string_
PUSH WORD _string19_
CALL _print_string_
PUSH WORD _string20_
CALL _print_string_
PUSH WORD _string21_
CALL _print_string_
PUSH WORD _string22_
CALL _print_string_
PUSH WORD _string23_
CALL _print_string_
PUSH WORD _string24_
CALL _print_string_
PUSH WORD _string25_
CALL _print_string_
PUSH WORD _string26_
CALL _print_string_
PUSH WORD _string27_
CALL _print_string_
PUSH WORD _string28_
CALL _print_string_
PUSH WORD _string29_
CALL _print_string_
PUSH WORD _string30_
CALL _print_string_
PUSH WORD _string31_
CALL _print_string_
PUSH WORD _string32_
CALL _print_string_
PUSH WORD _string33_
CALL _print_string_
PUSH WORD _string34_
CALL _print_string_
PUSH WORD _string35_
CALL _print_string_
PUSH WORD _string36_
CALL _print_string_
PUSH WORD _string37_
CALL _print_string_
PUSH WORD _string38_
CALL _print_string_
PUSH WORD _string39_
CALL _print_string_
PUSH WORD _string40_
CALL _print_string_
PUSH WORD _string41_
CALL _print_string_
PUSH WORD _string42_
CALL _print_string_
PUSH WORD _string43_
CALL _print_string_
PUSH WORD _string44_
CALL _print_string_
PUSH WORD _string45_
CALL _print_string_
PUSH WORD _string46_
CALL _print_string_
PUSH WORD _string47_
CALL _print_string_
PUSH WORD _string48_
CALL _print_string_
PUSH WORD _string49_
CALL _print_string_
PUSH WORD _string50_
CALL _print_string_
PUSH WORD _string51_
CALL _print_string_
PUSH WORD _string52_
CALL _print_string_
PUSH WORD _string53_
CALL _print_string_
PUSH WORD _string54_
CALL _print_string_
PUSH WORD _string55_
CALL _print_string_
PUSH WORD _string56_
CALL _print_string_
PUSH WORD _string57_
CALL _print_string_
PUSH WORD _string58_
CALL _print_string_
PUSH WORD _string59_
CALL _print_string_
PUSH WORD _string60_
CALL _print_string_
PUSH WORD _string61_
CALL _print_string_
PUSH WORD _string62_
CALL _print_string_
PUSH WORD _string63_
CALL _print_string_
PUSH WORD _string64_
CALL _print_string_
PUSH WORD _string65_
CALL _print_string_
PUSH WORD _string66_
CALL _print_string_
PUSH WORD _string67_
CALL _print_string_
PUSH WORD _string68_
CALL _print_string_
PUSH WORD _string69_
CALL _print_string_
PUSH WORD _string70_
CALL _print_string_
PUSH WORD _string71_
CALL _print_string_
PUSH WORD _string72_
CALL _print_string_
PUSH WORD _string73_
CALL _print_string_
PUSH WORD _string74_
CALL _print_string_
PUSH WORD _string75_
CALL _print_string_
PUSH WORD _string76_
CALL _print_string_
PUSH WORD _string77_
CALL _print_string_
PUSH WORD _string78_
CALL _print_string_
PUSH WORD _string79_
CALL _print_string_
PUSH WORD _string80_
CALL _print_string_
PUSH WORD _string81_
CALL _print_string_
PUSH WORD _string82_
CALL _print_string_
PUSH WORD _string83_
CALL _print_string_
PUSH WORD _string84_
CALL _print_string_
PUSH WORD _string85_
CALL _print_string_
PUSH WORD _string86_
CALL _print_string_
PUSH WORD _string87_
CALL _print_string_
PUSH WORD _string88_
CALL _print_string_
PUSH WORD _string89_
CALL _print_string_
PUSH WORD _string90_
CALL _print_string_
PUSH WORD _string91_
CALL _print_string_
PUSH WORD _string92_
CALL _print_string_
PUSH WORD _string93_
CALL _print_string_
PUSH WORD _string94_
CALL _print_string_
PUSH WORD _string95_
CALL _print_string_
PUSH WORD _string96_
CALL _print_string_
PUSH WORD _string97_
CALL _print_string_
PUSH WORD _string98_
CALL _print_string_
PUSH WORD _string99_
CALL _print_string_


INT 20H


_string0_     DB 'same',0
_string1_     DB 'L0_1',0
_string2_     DB 'L0_2',0
_string3_     DB 'L0_3',0
_string4_     DB 'L0_4',0
_string5_     DB 'L0_5',0
_string6_     DB 'L0_6',0
_string7_     DB 'L0_7',0
_string8_     DB 'L0_8',0
_string9_     DB 'L0_9',0
_string10_     DB 'same',0
_string11_     DB 'L1_1',0
_string12_     DB 'L1_2',0
_string13_     DB 'L1_3',0
_string14_     DB 'L1_4',0
_string15_     DB 'L1_5',0
_string16_     DB 'L1_6',0
_string17_     DB 'L1_7',0
_string18_     DB 'L1_8',0
_string19_     DB 'L1_9',0
_string20_     DB 'same',0
_string21_     DB 'L2_1',0
_string22_     DB 'L2_2',0
_string23_     DB 'L2_3',0
_string24_     DB 'L2_4',0
_string25_     DB 'L2_5',0
_string26_     DB 'L2_6',0
_string27_     DB 'L2_7',0
_string28_     DB 'L2_8',0
_string29_     DB 'L2_9',0
_string30_     DB 'same',0
_string31_     DB 'L3_1',0
_string32_     DB 'L3_2',0
_string33_     DB 'L3_3',0
_string34_     DB 'L3_4',0
_string35_     DB 'L3_5',0
_string36_     DB 'L3_6',0
_string37_     DB 'L3_7',0
_string38_     DB 'L3_8',0
_string39_     DB 'L3_9',0
_string40_     DB 'same',0
_string41_     DB 'L4_1',0
_string42_     DB 'L4_2',0
_string43_     DB 'L4_3',0
_string44_     DB 'L4_4',0
_string45_     DB 'L4_5',0
_string46_     DB 'L4_6',0
_string47_     DB 'L4_7',0
_string48_     DB 'L4_8',0
_string49_     DB 'L4_9',0
_string50_     DB 'same',0
_string51_     DB 'L5_1',0
_string52_     DB 'L5_2',0
_string53_     DB 'L5_3',0
_string54_     DB 'L5_4',0
_string55_     DB 'L5_5',0
_string56_     DB 'L5_6',0
_string57_     DB 'L5_7',0
_string58_     DB 'L5_8',0
_string59_     DB 'L5_9',0
_string60_     DB 'same',0
_string61_     DB 'L6_1',0
_string62_     DB 'L6_2',0
_string63_     DB 'L6_3',0
_string64_     DB 'L6_4',0
_string65_     DB 'L6_5',0
_string66_     DB 'L6_6',0
_string67_     DB 'L6_7',0
_string68_     DB 'L6_8',0
_string69_     DB 'L6_9',0
_string70_     DB 'same',0
_string71_     DB 'L7_1',0
_string72_     DB 'L7_2',0
_string73_     DB 'L7_3',0
_string74_     DB 'L7_4',0
_string75_     DB 'L7_5',0
_string76_     DB 'L7_6',0
_string77_     DB 'L7_7',0
_string78_     DB 'L7_8',0
_string79_     DB 'L7_9',0
_string80_     DB 'same',0
_string81_     DB 'L8_1',0
_string82_     DB 'L8_2',0
_string83_     DB 'L8_3',0
_string84_     DB 'L8_4',0
_string85_     DB 'L8_5',0
_string86_     DB 'L8_6',0
_string87_     DB 'L8_7',0
_string88_     DB 'L8_8',0
_string89_     DB 'L8_9',0
_string90_     DB 'same',0
_string91_     DB 'L9_1',0
_string92_     DB 'L9_2',0
_string93_     DB 'L9_3',0
_string94_     DB 'L9_4',0
_string95_     DB 'L9_5',0
_string96_     DB 'L9_6',0
_string97_     DB 'L9_7',0
_string98_     DB 'L9_8',0
_string99_     DB 'L9_9',0
@RUNTIME@


END
