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
