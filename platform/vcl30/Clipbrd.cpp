/*
 * Reads and writes the system clipboard through Qt. Each call reaches it through SystemClipboard,
 * which raises unless a QGuiApplication exists. Files accepts URL lists and GNOME's copied-files
 * format, and yields paths only when every entry is local.
 */
#include "Clipbrd.hpp"

#include "Hosting.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace {

QClipboard* SystemClipboard()
{
    // The cast fails both when no application exists and when the application is only a
    // QCoreApplication.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        throw Exception("The clipboard cannot be used before the application has started");
    return QGuiApplication::clipboard();
}

// The paths of Urls, or none when one of them is not a local file.
std::vector<std::string> LocalFiles(const QList<QUrl>& Urls)
{
    std::vector<std::string> Files;
    for (const QUrl& Url : Urls) {
        // All or nothing: a single non-local URL empties the result.
        if (!Url.isLocalFile())
            return {};
        Files.push_back(FromQString(Url.toLocalFile()));
    }
    return Files;
}

} // namespace

const TTypeInfo* TClipboard::TypeInfo()
{
    static const TTypeInfo Info = ClassTypeInfo("TClipboard", TPersistent::TypeInfo());
    return &Info;
}

std::string TClipboard::AsText() const
{
    return FromQString(SystemClipboard()->text());
}

void TClipboard::SetAsText(const std::string& Value)
{
    SystemClipboard()->setText(ToQString(Value));
}

std::vector<std::string> TClipboard::Files() const
{
    const QMimeData* Data = SystemClipboard()->mimeData();
    if (Data == nullptr)
        return {};
    if (Data->hasUrls())
        return LocalFiles(Data->urls());
    // GNOME's file managers put "copy" or "cut" first, then a URL a line.
    const QByteArray Copied = Data->data(QStringLiteral("x-special/gnome-copied-files"));
    if (Copied.isEmpty())
        return {};
    QList<QUrl> Urls;
    const QList<QByteArray> Lines = Copied.split('\n');
    // Starts at index 1 to skip the copy-or-cut word, and skips blank lines such as a trailing
    // newline.
    for (qsizetype I = 1; I < Lines.size(); ++I)
        if (!Lines[I].trimmed().isEmpty())
            Urls.push_back(QUrl::fromEncoded(Lines[I].trimmed()));
    return LocalFiles(Urls);
}

TClipboard* Clipboard()
{
    // A function-local static, created on the first call.
    static TClipboard Instance;
    return &Instance;
}
