/*
 * Checks the basics of components and lists. An owner destroys the components it owns, newest
 * first, after its own destructor has run. A component deleted first leaves its owner's list.
 * Component names must be identifiers and must be unique, ignoring case, among an owner's direct
 * components and the owner itself. String list lookups ignore case and their indices are
 * range-checked, and the set type keeps one bit per enumerator.
 */
#include "Classes.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the order in which component destructors start; a component's own destructor runs before
// the owner's base part destroys what it owns.
std::vector<std::string>* DestroyLog = nullptr;

class TLoggedComponent : public TComponent
{
public:
    TLoggedComponent(TComponent* Owner, const std::string& Name) : TComponent(Owner) { SetName(Name); }
    // DestroyLog has to point at a live log whenever one of these is destroyed.
    ~TLoggedComponent() override { DestroyLog->push_back(Name()); }
};

TEST(ClassesTest, ComponentOwnerDestroysOwnedComponentsNewestFirst)
{
    std::vector<std::string> Log;
    DestroyLog = &Log;
    {
        TLoggedComponent Root(nullptr, "Root");
        new TLoggedComponent(&Root, "A");
        auto* B = new TLoggedComponent(&Root, "B");
        new TLoggedComponent(B, "B1");
        new TLoggedComponent(&Root, "C");
        EXPECT_EQ(Root.ComponentCount(), 3);
        EXPECT_EQ(Root.FindComponent("b"), B);
        // B1 belongs to B, so the lookup searches only Root's direct components; "b" finding B
        // shows that it ignores case.
        EXPECT_EQ(Root.FindComponent("B1"), nullptr);
        EXPECT_THROW(Root.Components(3), EListError);
    }
    // Root's own destructor logs first, then C, B and A, newest first; B logs before B1 because
    // B's destructor runs before its base part frees what B owns.
    EXPECT_EQ(Log, (std::vector<std::string>{"Root", "C", "B", "B1", "A"}));
    DestroyLog = nullptr;
}

TEST(ClassesTest, ComponentDestroyedComponentLeavesItsOwner)
{
    std::vector<std::string> Log;
    DestroyLog = &Log;
    TLoggedComponent Root(nullptr, "Root");
    auto* A = new TLoggedComponent(&Root, "A");
    new TLoggedComponent(&Root, "B");
    delete A;
    // Deleting A removed it from Root's list, so only B remains.
    ASSERT_EQ(Root.ComponentCount(), 1);
    EXPECT_EQ(Root.Components(0)->Name(), "B");
    Log.clear();
    // The log stays set because Root, declared after Log, still logs into it when it is destroyed
    // at the end of the test.
    DestroyLog = &Log;
}

TEST(ClassesTest, ComponentNamesAreIdentifiersAndAnyOtherIsRefusedNamingIt)
{
    TComponent Owner(nullptr);
    auto* C = new TComponent(&Owner);
    C->SetName("Button1");
    for (const char* Bad : {"a b", "a-b", "", "1abc", "a.b", " a", "a\n", "\xc3\xa4"}) {
        try {
            C->SetName(Bad);
            ADD_FAILURE() << "accepted '" << Bad << "'";
        } catch (const EComponentError& E) {
            // rfind from position 0 checks only that the message starts with the quoted name.
            EXPECT_EQ(E.Message().rfind("'" + std::string(Bad) + "' is not a valid component name", 0), 0u)
                << E.Message();
        }
        EXPECT_EQ(C->Name(), "Button1");
        EXPECT_EQ(Owner.FindComponent("Button1"), C);
    }
    for (const char* Good : {"_", "a", "Z9", "_x_1", "button1"}) {
        C->SetName(Good);
        EXPECT_EQ(C->Name(), Good);
        EXPECT_EQ(Owner.FindComponent(Good), C);
    }
}

TEST(ClassesTest, ComponentNamesAreUniqueAmongTheOwnersComponentsAndTheOwner)
{
    TComponent Owner(nullptr);
    Owner.SetName("Form1");
    auto* A = new TComponent(&Owner);
    auto* B = new TComponent(&Owner);
    A->SetName("Label1");
    B->SetName("Label2");
    // form1 is the owner's own name in other letters, so a component may not take it either.
    for (const char* Taken : {"Label1", "LABEL1", "form1"}) {
        try {
            B->SetName(Taken);
            ADD_FAILURE() << "accepted " << Taken;
        } catch (const EComponentError& E) {
            EXPECT_EQ(E.Message(), "A component named " + std::string(Taken) + " already exists");
        }
        EXPECT_EQ(B->Name(), "Label2");
    }
    EXPECT_THROW(Owner.SetName("label2"), EComponentError);
    EXPECT_EQ(Owner.Name(), "Form1");
    // Other letters of its own name, a name given up and the name of a component gone are free.
    A->SetName("LABEL1");
    EXPECT_EQ(Owner.FindComponent("label1"), A);
    A->SetName("First");
    B->SetName("Label1");
    EXPECT_EQ(Owner.FindComponent("Label1"), B);
    EXPECT_EQ(Owner.FindComponent("Label2"), nullptr);
    delete A;
    EXPECT_EQ(Owner.FindComponent("First"), nullptr);
    auto* C = new TComponent(&Owner);
    C->SetName("First");
    EXPECT_EQ(Owner.FindComponent("first"), C);
    // Components of another owner are no concern.
    TComponent Other(nullptr);
    (new TComponent(&Other))->SetName("First");
}

TEST(ClassesTest, StringListAddInsertIndexOfIgnoresCase)
{
    TStringList L;
    EXPECT_EQ(L.Add("/home/A"), 0);
    EXPECT_EQ(L.Add("/home/b"), 1);
    L.Insert(0, "/top");
    EXPECT_EQ(L.ToVector(), (std::vector<std::string>{"/top", "/home/A", "/home/b"}));
    EXPECT_EQ(L.IndexOf("/HOME/a"), 1);
    EXPECT_EQ(L.IndexOf("/home/B"), 2);
    // IndexOf matches whole entries, not prefixes.
    EXPECT_EQ(L.IndexOf("/home"), -1);
    L.Add("/pics/Ü");
    EXPECT_EQ(L.IndexOf("/PICS/ü"), 3);
    L.Delete(0);
    EXPECT_EQ(L[0], "/home/A");
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
}

TEST(ClassesTest, StringListIndexOutOfBoundsRaises)
{
    TStringList L{"a"};
    EXPECT_THROW(L.Strings(1), EListError);
    EXPECT_THROW(L.Strings(-1), EListError);
    // Insert accepts an index up to Count, appending at 1, but not past it.
    EXPECT_THROW(L.Insert(2, "x"), EListError);
    EXPECT_THROW(L.Delete(1), EListError);
    L.Insert(1, "b");
    EXPECT_EQ(L.Count(), 2);
}

TEST(ClassesTest, StringListAssignCopiesEntries)
{
    TStringList A{"x", "y"};
    TStringList B{"old"};
    B.Assign(&A);
    EXPECT_EQ(B.ToVector(), A.ToVector());
    B.Assign(&B);
    EXPECT_EQ(B.Count(), 2);
    TComponent NotAList(nullptr);
    EXPECT_THROW(B.Assign(&NotAList), EConvertError);
    EXPECT_THROW(B.Assign(nullptr), EConvertError);
}

TEST(ClassesTest, SetIncludeExcludeContains)
{
    enum TLetter : std::uint8_t
    {
        ltA,
        ltB,
        ltC
    };
    TSet<TLetter> S{ltA, ltC};
    EXPECT_TRUE(S.Contains(ltA));
    EXPECT_FALSE(S.Contains(ltB));
    S.Exclude(ltA).Include(ltB);
    EXPECT_EQ(S, (TSet<TLetter>{ltB, ltC}));
    // Each enumerator takes the bit of its value: ltB is bit 1 and ltC bit 2, so 2 + 4 = 6.
    EXPECT_EQ(S.Mask(), 6u);
    EXPECT_EQ(TSet<TLetter>::FromMask(6), S);
    EXPECT_TRUE(TSet<TLetter>{}.Empty());
}

} // namespace
