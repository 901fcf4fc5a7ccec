; Hatch patterns of the stand-in CAD (ISO file), written for the tests.
*SIKMO, Šikmé čáry, 45°
45, 0,0, 0,3.175
*MRIZKA,Mřížka
0, 0,0, 0,5
90, 0,0, 0,5
*CIHLA,Cihly, zdivo
0, 0,0, 0,6.35
90, 0,0, 6.35,6.35, 6.35,-6.35 ; svislé spáry
*CARKY,Čárky
0, 0,0, 2,2, 3,-1,0.5,-1
