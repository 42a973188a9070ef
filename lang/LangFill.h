// The fill routines of the interface text table: each gives every slot of its own language row the
// text of that language's data file (an absent slot, or a missing file, leaves the slot empty).
#pragma once

/// Fills row @p row of LangMess from its data file: slots 0..181 from the file, 182..200 empty.
/// Nothing happens for a row that has no language (0, 13, 14 or outside 0..24).
void FillLangRow(int row);

void InitRU();        ///< row 1, Russian
void InitUKR();       ///< row 2, Ukrainian
void InitSLO();       ///< row 3, Slovak
void InitCZ();        ///< row 4, Czech
void InitHU();        ///< row 5, Hungarian
void InitITA();       ///< row 6, Italian
void InitGEM();       ///< row 7, German
void InitSLOV();      ///< row 8, Slovenian
void InitRO();        ///< row 9, Romanian
void InitEN();        ///< row 10, English
void InitPOL();       ///< row 11, Polish
void InitSPA();       ///< row 12, Spanish
void InitBG();        ///< row 15, Bulgarian
void InitCHI();       ///< row 16, Chinese
void InitTRK();       ///< row 17, Turkish
void InitVIET();      ///< row 18, Vietnamese
void InitSPA_EU();    ///< row 19, French
void InitSPAChile();  ///< row 20, Spanish (Chile)
void InitSrpski();    ///< row 21, Serbian
void InitHrvatski();  ///< row 22, Croatian
void InitJP();        ///< row 23, Japanese
void InitGreec();     ///< row 24, Greek

/// Runs the 22 fill routines in the start-up order (InitRU first, InitGreec last).
void InitAllLangMess();
