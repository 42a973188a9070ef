#include <QtTest>
class TestPdfReport : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestPdfReport)
#include "tst_pdfreport.moc"
