#include "compiler_fixture.h"

#include <gmock/gmock.h>

namespace kav::testing {
namespace {

TEST_F(CompilerTest, NewEquationLinksTheRecordIntoItsScope)
{
    StatementStart = 10;
    StatementEnd = 14;
    LoadingLibraryRoutines = true;
    EXPECT_FALSE(NewEquation("x=1", 3));
    HEquation first = CurrentEquation;
    EXPECT_EQ(MainModule->equationList, first);
    EXPECT_EQ(MainModule->lastEquation, first);
    EXPECT_EQ(first->start, 10);
    EXPECT_EQ(first->end, 15);
    EXPECT_EQ(first->place, 3);
    EXPECT_EQ(first->fromLibrary, 1);
    EXPECT_EQ(first->singleVariable, 1);
    EXPECT_EQ(first->codeCapacity, 200);
    EXPECT_EQ(first->constantsCapacity, 50);
    EXPECT_EQ(first->stringConstantsCapacity, 20);
    EXPECT_TRUE(IsNotSet(first->residual));
    EXPECT_TRUE(MainProgramStarted);

    NewEquation("y=2", 1);
    EXPECT_EQ(first->next, CurrentEquation);
    EXPECT_EQ(MainModule->lastEquation, CurrentEquation);
}

TEST_F(CompilerTest, EquationsOfAModuleMarkTheModule)
{
    TModuleRec* m = NewModule();
    CurrentModule = m;
    OpenModuleNumber = 1;
    NewEquation("x=1", 1);
    EXPECT_EQ(m->equationList, CurrentEquation);
    EXPECT_EQ(m->hasEquations, 1);
    EXPECT_FALSE(MainProgramStarted);
}

TEST_F(CompilerTest, StatementsOfARoutineGoToTheRoutine)
{
    auto* r = new TFunctionRec();
    FunctionTable[1] = r;
    OpenFunctionIndex = 1;
    NewEquation("a:=1", 1);
    EXPECT_EQ(r->statements, CurrentEquation);
    EXPECT_EQ(MainModule->equationList, nullptr);
    EXPECT_FALSE(MainProgramStarted);
}

TEST_F(CompilerTest, AuxiliaryEquationIsInNoListAndNeverReused)
{
    Compile("x = 1");
    BeginCompile();
    CompilingAuxiliaryEquation = true;
    bool reused = true;
    HEquation aux = Compile("x = 1", &reused);
    CompilingAuxiliaryEquation = false;
    EXPECT_FALSE(reused);
    EXPECT_EQ(AuxiliaryEquation, aux);
    EXPECT_EQ(MainModule->equationList, nullptr);
    EXPECT_EQ(MainModule->lastEquation, nullptr);
    EXPECT_NE(ReusableEquationList, nullptr);  // still there for the real line
    EndCompile();
}

TEST_F(CompilerTest, MarkedEquationIsCompiledAgain)
{
    HEquation eq = Compile("x = 1");
    MarkEquationForRecompile(eq);
    MarkEquationForRecompile(eq);
    EXPECT_EQ(eq->text, "~x=1");
    BeginCompile();
    bool reused = true;
    Compile("x = 1", &reused);
    EXPECT_FALSE(reused);
    EndCompile();
}

TEST_F(CompilerTest, ReusedRoutineStatementMarksTheResultNamed)
{
    auto* r = new TFunctionRec();
    FunctionTable[1] = r;
    OpenFunctionIndex = 1;
    auto* old = new TEquationRec();
    old->hasText = true;
    old->text = "f:=a";
    old->code = {-3, 0, -3, 1, 7};
    ReusableEquationList = old;
    EXPECT_TRUE(NewEquation("f:=a", 1));
    EXPECT_EQ(CurrentEquation, old);
    EXPECT_EQ(r->resultNamed, 1);
    EXPECT_EQ(ReusableEquationList, nullptr);
}

TEST_F(CompilerTest, ReuseRegistersVariablesUpToTheModuleArgumentBlock)
{
    for (const char* name : {"a", "b", "c"})
        AddVariable(name);
    auto* old = new TEquationRec();
    old->hasText = true;
    old->text = "a=b";
    old->solvedSingly = 1;
    old->code = {-2, 3, -12, 1, 7, -21, -2, 2, -22};
    ReusableEquationList = old;
    EXPECT_TRUE(NewEquation("a=b", 1));
    EXPECT_EQ(MainModule->unknownsList, (std::vector<std::int16_t>{3, 1}));
    EXPECT_EQ(old->solvedSingly, 0);
}

TEST_F(CompilerTest, CodeGrowsByFiftyWordsKeepingWhatItHeld)
{
    NewEquation("x", 1);
    for (int k = 1; k <= 50; ++k)
        EmitCode(k);
    EXPECT_EQ(CurrentEquation->codeCapacity, 200);
    EmitCode(51);
    EXPECT_EQ(CurrentEquation->codeCapacity, 400);
    ASSERT_EQ(CurrentEquation->code.size(), 51u);
    for (int k = 1; k <= 51; ++k)
        EXPECT_EQ(CurrentEquation->code[k - 1], k);

    for (int k = 1; k <= 6; ++k)
        AddConstantOperand(k);
    EXPECT_EQ(CurrentEquation->constantsCapacity, 100);
    EXPECT_EQ(CurrentEquation->constants.size(), 6u);
}

TEST_F(CompilerTest, ReferenceRecords)
{
    TReferenceRec* head = nullptr;
    TReferenceRec* a = NewReferenceRec(-1, std::string(40, 'n'), head);
    TReferenceRec* b = NewReferenceRec(5, "g", head);
    EXPECT_EQ(head, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->name.size(), 30u);
    EXPECT_EQ(a->kind, -1);
    EXPECT_EQ(a->listCapacity, 200);
    for (int k = 0; k < 51; ++k)
        AppendToReference(a, k);
    EXPECT_EQ(a->listCapacity, 400);
    EXPECT_EQ(a->list.size(), 51u);
    FreeReferenceList(head);

    NewEquation("x", 1);
    AppendFunctionReference(nullptr);
    EXPECT_EQ(ErrorNumber, 229);
    ErrorNumber = 0;
    auto* r1 = new TReferenceRec();
    auto* r2 = new TReferenceRec();
    r2->next = r1;  // a stale link is cut
    AppendSecondReference(r1);
    AppendSecondReference(r2);
    EXPECT_EQ(CurrentEquation->secondReferences, r1);
    EXPECT_EQ(r1->next, r2);
    EXPECT_EQ(r2->next, nullptr);
}

} // namespace
} // namespace kav::testing
