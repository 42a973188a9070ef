/*
 * Copies each language's interface texts from its data file into that language's row of LangMess,
 * with one fill routine per language row and one routine that runs them all.
 */
#include "lang/LangFill.h"

#include "lang/LangFiles.h"
#include "lang/LangMess.h"

// Every slot 0..200 of the row is rewritten. A slot the file lacks, which includes all of
// 182..200, becomes an empty string, so nothing from the row's earlier contents survives a refill.
void FillLangRow(int row) {
    if (!IsLanguageIndex(row))
        return;
    const TLangFile& file = LangFile(row);
    for (int slot = 0; slot < kLangSlots; ++slot)
        LangMess[row][slot] = file.mess.value(slot);
}

void InitRU() { FillLangRow(1); }
void InitUKR() { FillLangRow(2); }
void InitSLO() { FillLangRow(3); }
void InitCZ() { FillLangRow(4); }
void InitHU() { FillLangRow(5); }
void InitITA() { FillLangRow(6); }
void InitGEM() { FillLangRow(7); }
void InitSLOV() { FillLangRow(8); }
void InitRO() { FillLangRow(9); }
void InitEN() { FillLangRow(10); }
void InitPOL() { FillLangRow(11); }
void InitSPA() { FillLangRow(12); }
void InitBG() { FillLangRow(15); }
void InitCHI() { FillLangRow(16); }
void InitTRK() { FillLangRow(17); }
void InitVIET() { FillLangRow(18); }
void InitSPA_EU() { FillLangRow(19); }
void InitSPAChile() { FillLangRow(20); }
void InitSrpski() { FillLangRow(21); }
void InitHrvatski() { FillLangRow(22); }
void InitJP() { FillLangRow(23); }
void InitGreec() { FillLangRow(24); }

// Each routine writes a different row, so the final table does not depend on this order. The order
// only decides when each file is first read and its problems logged.
void InitAllLangMess() {
    InitRU();
    InitUKR();
    InitEN();
    InitHU();
    InitCZ();
    InitBG();
    InitCHI();
    InitSLO();
    InitSLOV();
    InitITA();
    InitPOL();
    InitRO();
    InitGEM();
    InitSPA();
    InitSPA_EU();
    InitTRK();
    InitVIET();
    InitSPAChile();
    InitSrpski();
    InitHrvatski();
    InitJP();
    InitGreec();
}
