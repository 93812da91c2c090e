// Form data's tree to components: one walk over the tree, with the rules that tie it to classes,
// that creates and sets the components when reading and follows their classes when checking.

#include "FormReader.hpp"

#include "ControlImpl.hpp"
#include "FormTree.hpp"
#include "FormValues.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

const TPublishedBase::TEntry* TPublishedBase::FindField(const std::string& Name) const
{
    for (const TEntry& E : FEntries)
        if (E.Assign && SameText(E.Name, Name))
            return &E;
    return nullptr;
}

const TPublishedBase::TEntry* TPublishedBase::FindHandler(const std::string& Name) const
{
    for (const TEntry& E : FEntries)
        if (E.Bind && SameText(E.Name, Name))
            return &E;
    return nullptr;
}

namespace {

class TNoBindings : public TPublishedBase
{
public:
    TNoBindings() : TPublishedBase({}) {}
    bool Accepts(const TComponent* /*Form*/) const override { return true; }
    bool Binds() const override { return false; }
};

// ---- Names and paths against type information ----

bool ClassNamed(const TTypeInfo* Class, const std::string& Name)
{
    for (const TTypeInfo* T = Class; T != nullptr; T = T->Parent)
        if (SameText(T->Name, Name))
            return true;
    return false;
}

bool IsStringsClass(const TTypeInfo* Class)
{
    return Class != nullptr && Class->InheritsFrom(TStrings::TypeInfo());
}

std::vector<std::string> SplitPath(const std::string& Path)
{
    std::vector<std::string> Names(1);
    for (char C : Path)
        if (C == '.')
            Names.emplace_back();
        else
            Names.back() += C;
    return Names;
}

// Where a property path ends: the object that holds its last property. Prop is nullptr when the
// path names a string list itself, as "Items.Strings" does.
template <class TPlace> struct TPathEnd
{
    TPlace Place;
    const TPropInfo* Prop = nullptr;
};

// Follows Node's dotted path from Start. Places are objects when reading and classes when checking:
// ClassOf gives a place's class, Inner the place an object property leads to (nullopt after it has
// reported why there is none).
template <class TPlace, class FClassOf, class FInner>
std::optional<TPathEnd<TPlace>> ResolvePath(TPlace Start, const TPropertyNode& Node, FClassOf ClassOf,
                                            FInner Inner, const TReport& Report)
{
    std::vector<std::string> Names = SplitPath(Node.Path);
    bool IsList = Node.Value.Kind == vkList;
    // Binary data names the graphic property followed by ".Data", and sets that property.
    if (Node.Value.Kind == vkBinary) {
        if (Names.size() < 2 || !SameText(Names.back(), "Data")) {
            Report(Node.Line, "invalid value for " + Node.Path, Node.Value.Source);
            return std::nullopt;
        }
        Names.pop_back();
    }
    TPlace Place = Start;
    for (std::size_t I = 0; I < Names.size(); ++I) {
        bool Last = I + 1 == Names.size();
        if (Last && IsList && I > 0 && SameText(Names[I], "Strings") && IsStringsClass(ClassOf(Place)))
            return TPathEnd<TPlace>{Place, nullptr};
        const TPropInfo* P = GetPropInfo(ClassOf(Place), Names[I]);
        if (P == nullptr || (!Last && P->PropType->Kind != tkClass)) {
            Report(Node.Line, "unknown property", Node.Path);
            return std::nullopt;
        }
        if (Last && !IsList)
            return TPathEnd<TPlace>{Place, P};
        if (Last && !IsStringsClass(P->PropType)) {
            Report(Node.Line, "invalid value for " + Node.Path, Node.Value.Source);
            return std::nullopt;
        }
        std::optional<TPlace> Next = Inner(Place, *P);
        if (!Next)
            return std::nullopt;
        Place = *Next;
    }
    return TPathEnd<TPlace>{Place, nullptr};
}

bool RootClassFits(const TTypeInfo* RootClass, const TObjectNode& Node, const TPublishedBase& Published)
{
    // A designed form's own class need not exist: it is read onto the class it was designed from.
    return ClassNamed(RootClass, Node.ClassName) ||
           (!Published.Binds() && FindClass(Node.ClassName) == nullptr);
}

std::string ClassMismatch(const std::string& Name, const std::string& Actual, const std::string& Expected)
{
    return Name + " (" + Actual + ", expected " + Expected + ")";
}

// ---- One walk over the tree ----

// The rules that tie form data to classes, stated once for reading and for checking: which class
// an object names, which field its name binds, where it is placed, which property a dotted name
// reaches and what its value converts to, which handler an event names, and which component a
// reference names. What is done at each step is TBuild's: TCreateAndSet creates the components and
// sets their properties, TCheckOnly follows the classes alone and creates nothing.
//
// TBuild::TInstance is a component of the form and TBuild::TPlace what holds a property: objects
// when reading, classes when checking. A problem goes to the report, which raises it when reading;
// when checking, the walk goes on past it with whatever is left to check.
template <class TBuild> class TFormWalk
{
public:
    using TInstance = typename TBuild::TInstance;
    using TPlace = typename TBuild::TPlace;

    TFormWalk(TBuild& Build, const TPublishedBase& Published, const TReport& Report)
        : FBuild(Build), FPublished(Published), FReport(Report)
    {
    }

    void Walk(const TObjectNode& Node)
    {
        const TInstance Root = FBuild.Root();
        CheckName(Node);
        if (!RootClassFits(FBuild.ClassOf(Root), Node, FPublished))
            FReport(Node.Line, "root class mismatch",
                    Node.ClassName + " (the form is a " + FBuild.ClassOf(Root)->Name + ")");
        FBuild.BeginRoot(Node);
        try {
            WalkObject(Node, Root);
            ResolveReferences();
        } catch (...) {
            FBuild.Abandon();
            throw;
        }
        FBuild.Finish(Node);
    }

    // The fields and handlers of the published table that the data named.
    const std::vector<const TPublishedBase::TEntry*>& Bound() const { return FBound; }

private:
    struct TReference
    {
        TPlace Place;
        const TPropInfo* Prop;
        const TPropertyNode* Node;
    };

    void WalkObject(const TObjectNode& Node, TInstance Instance)
    {
        // A check goes on past a component of an unknown class; it has no properties to follow.
        if (FBuild.ClassOf(Instance) != nullptr)
            for (const TPropertyNode& P : Node.Properties)
                WalkProperty(Instance, P);
        for (const TObjectNode& Child : Node.Children)
            WalkObject(Child, WalkChild(Child, Instance));
    }

    TInstance WalkChild(const TObjectNode& Node, TInstance Parent)
    {
        const TTypeInfo* Class = FindClass(Node.ClassName);
        if (Class == nullptr) {
            FReport(Node.Line, "unknown class", Node.ClassName);
        } else if (!Class->Create) {
            FReport(Node.Line, "not a component class", Node.ClassName);
            Class = nullptr;
        }
        const TPublishedBase::TEntry* FieldEntry = nullptr;
        if (CheckName(Node) && !Node.Name.empty()) {
            if (FBuild.FindNamed(Node.Name))
                FReport(Node.Line, "duplicate component name", Node.Name);
            FieldEntry = FPublished.FindField(Node.Name);
            if (FieldEntry == nullptr && FPublished.Binds())
                FReport(Node.Line, "unknown field", Node.Name);
            if (FieldEntry != nullptr)
                FBound.push_back(FieldEntry);
        }
        const TInstance Component = FBuild.Create(Class, Node);
        const TTypeInfo* Created = FBuild.ClassOf(Component);
        if (FieldEntry != nullptr && Created != nullptr && !FBuild.AssignField(*FieldEntry, Component))
            FReport(Node.Line, "field class mismatch",
                    ClassMismatch(Node.Name, Created->Name, FieldEntry->FieldClass->Name));
        FBuild.Place(Component, Parent, Node);
        return Component;
    }

    // Names are identifiers; the text's names also allow dots, which property paths need. False
    // for a name that is none; a check goes on as if the object had no name.
    bool CheckName(const TObjectNode& Node)
    {
        if (Node.Name.empty() || IsValidIdent(Node.Name))
            return true;
        FReport(Node.Line, "invalid component name", Node.Name);
        return false;
    }

    void WalkProperty(TPlace Instance, const TPropertyNode& Node)
    {
        auto ClassOf = [this](TPlace Place) { return FBuild.ClassOf(Place); };
        auto Inner = [this, &Node](TPlace Place, const TPropInfo& P) { return FBuild.Inner(Place, P, Node); };
        std::optional<TPathEnd<TPlace>> End = ResolvePath<TPlace>(Instance, Node, ClassOf, Inner, FReport);
        if (!End)
            return;
        if (End->Prop == nullptr) {
            FBuild.SetStrings(End->Place, Node);
            return;
        }
        const TPropInfo& Prop = *End->Prop;
        if (!Prop.Writable() && Node.Value.Kind != vkBinary) {
            FReport(Node.Line, "read-only property", Node.Path);
            return;
        }
        std::optional<TSetting> Setting = Convert(Node, Prop, FReport);
        if (!Setting)
            return;
        if (Setting->Kind == skReference)
            FReferences.push_back(TReference{End->Place, &Prop, &Node});
        else if (Setting->Kind == skHandler)
            WalkHandler(End->Place, Prop, Node, Setting->Text);
        else
            FBuild.Set(End->Place, Prop, *Setting, Node);
    }

    void WalkHandler(TPlace Instance, const TPropInfo& Prop, const TPropertyNode& Node,
                     const std::string& Name)
    {
        if (!FPublished.Binds())
            return;
        const TPublishedBase::TEntry* Entry = FPublished.FindHandler(Name);
        if (Entry == nullptr) {
            FReport(Node.Line, "unknown handler", Name);
            return;
        }
        FBound.push_back(Entry);
        if (!Prop.SetMethod) {
            FReport(Node.Line, "read-only property", Node.Path);
            return;
        }
        FBuild.Bind(Instance, Prop, *Entry, Node);
    }

    // References are resolved once every component is known, so they may name later ones.
    void ResolveReferences()
    {
        for (const TReference& R : FReferences) {
            const std::string& Name = R.Node->Value.Text;
            std::optional<TInstance> Target = FBuild.FindNamed(Name);
            if (!Target) {
                FReport(R.Node->Line, "unknown component reference", Name);
                continue;
            }
            const TTypeInfo* Class = FBuild.ClassOf(*Target);
            if (Class != nullptr && !Class->InheritsFrom(R.Prop->PropType)) {
                FReport(R.Node->Line, "component reference class mismatch",
                        ClassMismatch(Name, Class->Name, R.Prop->PropType->Name));
                continue;
            }
            FBuild.SetReference(R.Place, *R.Prop, *Target, *R.Node);
        }
    }

    TBuild& FBuild;
    const TPublishedBase& FPublished;
    const TReport& FReport;
    std::vector<TReference> FReferences;
    std::vector<const TPublishedBase::TEntry*> FBound;
};

// Reading: components created, named, bound to their fields and placed; properties set; handlers
// bound; Loaded run once all is read.
class TCreateAndSet
{
public:
    using TInstance = TComponent*;
    using TPlace = TObject*;

    TCreateAndSet(TComponent* Root, const TPublishedBase& Published, const TReport& Report)
        : FRoot(Root), FPublished(Published), FReport(Report)
    {
    }

    TComponent* Root() const { return FRoot; }
    static const TTypeInfo* ClassOf(const TObject* Object) { return Object->ClassInfo(); }

    std::optional<TObject*> Inner(TObject* Object, const TPropInfo& Prop, const TPropertyNode& Node) const
    {
        TObject* Inner = Prop.GetObj ? Prop.GetObj(Object) : nullptr;
        if (Inner == nullptr)
            FReport.Raise(Node.Line, "no object in property", Node.Path);
        return Inner;
    }

    std::optional<TComponent*> FindNamed(const std::string& Name) const
    {
        TComponent* Found = SameText(Name, FRoot->Name()) ? FRoot : FRoot->FindComponent(Name);
        return Found != nullptr ? std::optional<TComponent*>(Found) : std::nullopt;
    }

    void BeginRoot(const TObjectNode& Node)
    {
        if (!FPublished.Accepts(FRoot))
            FReport.Raise(Node.Line, "published table is for another class", FRoot->ClassName());
        if (!Node.Name.empty())
            Guard(Node.Line, "cannot name the form", Node.Name, [&] { FRoot->SetName(Node.Name); });
        FRoot->SetLoading(true);
    }

    TComponent* Create(const TTypeInfo* Class, const TObjectNode& Node)
    {
        // Owned by the root from here on, so an error below leaves nothing unowned.
        TComponent* Component = nullptr;
        Guard(Node.Line, "cannot create", Node.ClassName, [&] { Component = Class->Create(FRoot); });
        FCreated.emplace_back(Component, &Node);
        // The events that a large form's new widgets post are delivered as it is read, a few
        // hundred components at a time (see DeliverPostedEvents); a small form's are not.
        if (FCreated.size() % 256 == 0)
            DeliverPostedEvents();
        Component->SetLoading(true);
        if (!Node.Name.empty())
            Guard(Node.Line, "cannot name", Node.Name, [&] { Component->SetName(Node.Name); });
        return Component;
    }

    bool AssignField(const TPublishedBase::TEntry& Field, TComponent* Component) const
    {
        return Field.Assign(FRoot, Component);
    }

    void Place(TComponent* Component, TComponent* Parent, const TObjectNode& Node) const
    {
        Guard(Node.Line, "cannot place", Node.Title(), [&] { Component->SetParentComponent(Parent); });
    }

    void SetStrings(TObject* Object, const TPropertyNode& Node) const
    {
        auto* List = dynamic_cast<TStrings*>(Object);
        if (List == nullptr)
            FReport.Raise(Node.Line, "invalid value for " + Node.Path, Node.Value.Source);
        std::vector<std::string_view> Texts;
        Texts.reserve(Node.Value.Ends.size());
        std::size_t Start = 0;
        for (const std::uint32_t End : Node.Value.Ends) {
            Texts.push_back(std::string_view(Node.Value.Text).substr(Start, End - Start));
            Start = End;
        }
        Guard(Node.Line, "cannot set " + Node.Path, Node.Value.Source, [&] { List->SetTexts(Texts); });
        Node.Value.Text = std::string();
        Node.Value.Ends = std::vector<std::uint32_t>();
    }

    void Set(TObject* Object, const TPropInfo& Prop, const TSetting& Setting, const TPropertyNode& Node) const
    {
        Guard(Node.Line, "cannot set " + Node.Path, Node.Value.Source, [&] {
            switch (Setting.Kind) {
            case skOrdinal:
                SetOrdProp(Object, &Prop, TOrdValue(Setting.Ordinal));
                break;
            case skString:
                SetStrProp(Object, &Prop, *Setting.Value);
                Node.Value.Text = std::string();
                break;
            case skNil:
                SetOrdProp(Object, &Prop, TOrdValue(static_cast<TObject*>(nullptr)));
                break;
            case skBinary:
                LoadGraphicData(Object, Prop, *Setting.Value, Node.Path);
                Node.Value.Text = std::string();
                break;
            case skReference:
            case skHandler:
                // Set by SetReference and Bind.
                break;
            }
        });
    }

    void Bind(TObject* Object, const TPropInfo& Prop, const TPublishedBase::TEntry& Handler,
              const TPropertyNode& Node) const
    {
        const std::string& Name = Node.Value.Text;
        std::any Bound = Handler.Bind(FRoot);
        Guard(Node.Line, "cannot set " + Node.Path, Name, [&] {
            try {
                Prop.SetMethod(Object, Bound);
            } catch (const std::bad_any_cast&) {
                FReport.Raise(Node.Line, "handler signature mismatch", Name + " for " + Node.Path);
            }
        });
    }

    void SetReference(TObject* Object, const TPropInfo& Prop, TComponent* Target,
                      const TPropertyNode& Node) const
    {
        Guard(Node.Line, "cannot set " + Node.Path, Node.Value.Text,
              [&] { SetOrdProp(Object, &Prop, TOrdValue(static_cast<TObject*>(Target))); });
    }

    void Abandon() { EndLoading(); }

    void Finish(const TObjectNode& Node)
    {
        EndLoading();
        for (const auto& [Component, Object] : FCreated)
            Guard(Object->Line, "cannot finish loading", Object->Title(), [C = Component] { C->Loaded(); });
        Guard(Node.Line, "cannot finish loading", Node.Title(), [this] { FRoot->Loaded(); });
        // A large form's widgets are deleted, or the writer's copies made, before it is shown.
        DropPolishRequests();
    }

private:
    void EndLoading()
    {
        FRoot->SetLoading(false);
        for (const auto& Created : FCreated)
            Created.first->SetLoading(false);
    }

    // Runs Apply; a platform error it raises becomes a read error at Line.
    template <class FApply>
    void Guard(int Line, const std::string& What, const std::string& Name, FApply Apply) const
    {
        try {
            Apply();
        } catch (const EReadError&) {
            throw;
        } catch (const Exception& E) {
            FReport.Raise(Line, What, Name + " (" + E.Message() + ")");
        }
    }

    TComponent* FRoot;
    const TPublishedBase& FPublished;
    const TReport& FReport;
    std::vector<std::pair<TComponent*, const TObjectNode*>> FCreated;
};

// Checking: classes followed instead of objects, nothing created or set. A component whose class
// is unknown goes by nullptr.
class TCheckOnly
{
public:
    using TInstance = const TTypeInfo*;
    using TPlace = const TTypeInfo*;

    explicit TCheckOnly(const TTypeInfo* RootClass) : FRootClass(RootClass) {}

    const TTypeInfo* Root() const { return FRootClass; }
    static const TTypeInfo* ClassOf(const TTypeInfo* Class) { return Class; }

    static std::optional<const TTypeInfo*> Inner(const TTypeInfo* /*Class*/, const TPropInfo& Prop,
                                                 const TPropertyNode& /*Node*/)
    {
        return Prop.PropType;
    }

    std::optional<const TTypeInfo*> FindNamed(const std::string& Name) const
    {
        auto Named = [&Name](const auto& Entry) { return SameText(Entry.first, Name); };
        auto It = std::find_if(FNames.begin(), FNames.end(), Named);
        return It != FNames.end() ? std::optional<const TTypeInfo*>(It->second) : std::nullopt;
    }

    void BeginRoot(const TObjectNode& Node)
    {
        if (!Node.Name.empty())
            FNames.emplace_back(Node.Name, FRootClass);
    }

    const TTypeInfo* Create(const TTypeInfo* Class, const TObjectNode& Node)
    {
        if (!Node.Name.empty())
            FNames.emplace_back(Node.Name, Class);
        return Class;
    }

    static bool AssignField(const TPublishedBase::TEntry& Field, const TTypeInfo* Class)
    {
        return Class->InheritsFrom(Field.FieldClass);
    }

    void Place(const TTypeInfo*, const TTypeInfo*, const TObjectNode&) const {}
    void SetStrings(const TTypeInfo*, const TPropertyNode&) const {}
    void Set(const TTypeInfo*, const TPropInfo&, const TSetting&, const TPropertyNode&) const {}
    void Bind(const TTypeInfo*, const TPropInfo&, const TPublishedBase::TEntry&, const TPropertyNode&) const
    {
    }
    void SetReference(const TTypeInfo*, const TPropInfo&, const TTypeInfo*, const TPropertyNode&) const {}
    void Abandon() const {}
    void Finish(const TObjectNode&) const {}

private:
    const TTypeInfo* FRootClass;
    // Every component name of the data with its class.
    std::vector<std::pair<std::string, const TTypeInfo*>> FNames;
};

// Walks FormData for a root of class RootClass without creating anything. Returns its problems in
// the order of the data, and the entries of Published that it names.
std::pair<std::vector<std::string>, std::vector<const TPublishedBase::TEntry*>>
CheckTree(const TTypeInfo* RootClass, const std::string& FormData, const std::string& SourceName,
          const TPublishedBase& Published)
{
    std::vector<std::pair<int, std::string>> Problems;
    std::vector<const TPublishedBase::TEntry*> Bound;
    try {
        TObjectNode Tree = ParseFormText(FormData, SourceName);
        const TReport Report(SourceName, &Problems);
        TCheckOnly Build(RootClass);
        TFormWalk<TCheckOnly> Walk(Build, Published, Report);
        Walk.Walk(Tree);
        Bound = Walk.Bound();
    } catch (const EReadError& E) {
        Problems.emplace_back(0, E.Message());
    }
    std::stable_sort(Problems.begin(), Problems.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<std::string> Messages;
    for (auto& [Line, Message] : Problems)
        Messages.push_back(std::move(Message));
    return {std::move(Messages), std::move(Bound)};
}

} // namespace

const TPublishedBase& NoBindings()
{
    static const TNoBindings Table;
    return Table;
}

namespace {

// Reads FormData onto Root; the class the data names for the root. Owned, when given, is FormData
// itself, released once parsed: the tree holds what the components need.
std::string ReadTree(TComponent* Root, const std::string& FormData, const std::string& SourceName,
                     const TPublishedBase& Published, std::string* Owned = nullptr)
{
    const TReport Report(SourceName);
    TObjectNode Tree = ParseFormText(FormData, SourceName);
    if (Owned != nullptr)
        *Owned = std::string();
    TCreateAndSet Build(Root, Published, Report);
    TFormWalk<TCreateAndSet>(Build, Published, Report).Walk(Tree);
    return Tree.ClassName;
}

} // namespace

void ReadForm(TComponent* Root, const std::string& FormData, const std::string& SourceName,
              const TPublishedBase& Published)
{
    ReadTree(Root, FormData, SourceName, Published);
}

std::string ReadComponent(TComponent* Root, const std::string& FormData, const std::string& SourceName)
{
    return ReadTree(Root, FormData, SourceName, NoBindings());
}

std::string ReadComponent(TComponent* Root, std::string&& FormData, const std::string& SourceName)
{
    std::string Data = std::move(FormData);
    return ReadTree(Root, Data, SourceName, NoBindings(), &Data);
}

std::vector<std::string> CheckForm(const TTypeInfo* RootClass, const std::string& FormData,
                                   const std::string& SourceName, const TPublishedBase& Published)
{
    return CheckTree(RootClass, FormData, SourceName, Published).first;
}

std::vector<std::string> UnboundNames(const TTypeInfo* RootClass, const std::string& FormData,
                                      const std::string& SourceName, const TPublishedBase& Published)
{
    const std::vector<const TPublishedBase::TEntry*> Bound =
        CheckTree(RootClass, FormData, SourceName, Published).second;
    std::vector<std::string> Names;
    for (const TPublishedBase::TEntry& E : Published.Entries())
        if (std::find(Bound.begin(), Bound.end(), &E) == Bound.end())
            Names.push_back(E.Name);
    return Names;
}
