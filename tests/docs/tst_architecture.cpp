#include <QDirIterator>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// ARCHITECTURE.md is the map a new engineer follows into the code; a path or a name it gives
// that no longer exists sends the reader nowhere, and one that only a comment or a test still
// spells sends the reader to the wrong place. So every path is looked up in the tree, and every
// name must be defined in the product's own code (comments taken out, tests and benchmarks left
// out): a declaration, a member of the class the map says, or a name the program spells as data
// (a table or column of the schema, a setting's key, a control's object name, a CMake function).
// The names the map gives in parentheses after a test's path are the test's own: they must be
// defined in that test.
class TestArchitecture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyPathExists();
    void everyNameIsDefinedInProductCode();
    void everyTestNameIsDefinedInItsTest();
    void commentsAndTestsDefineNothing_data();
    void commentsAndTestsDefineNothing();

private:
    void readMap(const QString &text);
    void readProductCode();
    void readData(const QString &code);
    void readCpp(const QString &text);
    void readDeclarators(const QString &shape);
    bool defined(const QString &name) const;

    QStringList m_paths;
    QStringList m_names;
    QList<QPair<QString, QString>> m_testNames; // name, the test path it belongs to
    // The product code, comments taken out.
    QSet<QString> m_declared;  // declared in C++
    QSet<QString> m_data;      // spelled as data: string literals, schema, CMake, scripts
    QSet<QString> m_used;      // any word of the code
    QSet<QString> m_qualified; // A::b as the code spells it
    QHash<QString, QSet<QString>> m_members; // class, struct, enum, namespace: words of its body
};

namespace
{

const QString root = QStringLiteral(PORTIVA_SOURCE_DIR);

// Fenced blocks hold drawings and shell sessions, whose words are not claims about the tree.
QString withoutFences(const QString &text)
{
    static const QRegularExpression fence(QStringLiteral("^```.*?^```"),
                                          QRegularExpression::MultilineOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    return QString(text).remove(fence);
}

bool looksLikePath(const QString &word)
{
    static const QRegularExpression file(
        QStringLiteral("\\.(h|cpp|sh|md|sql|cmake|txt|conf|ini|ui|qrc|def|map|in|html)$"));
    return word.contains(u'/') || file.match(word).hasMatch();
}

// The words a backticked span names: a call written out names what stands before its
// parenthesis; options, globs and quoted texts name nothing.
QStringList spanWords(const QString &span)
{
    static const QRegularExpression trailing(QStringLiteral("[,.;:]+$"));
    QStringList out;
    for (QString word : span.split(u' ', Qt::SkipEmptyParts)) {
        if (const qsizetype paren = word.indexOf(u'('); paren > 0)
            word.truncate(paren);
        word.remove(trailing);
        if (word.isEmpty() || word.startsWith(u'-') || word.startsWith(u'~') ||
            word.startsWith(u'/') || word.startsWith(u'$') || word.contains(u'*') ||
            word.contains(u'"'))
            continue;
        out << word;
    }
    return out;
}

// A quote inside a number (1'000) separates digits; after a prefix (u'x') it opens a character.
bool digitSeparator(const QString &text, qsizetype at)
{
    qsizetype start = at;
    while (start > 0 && text[start - 1].isLetterOrNumber())
        --start;
    return start < at && text[start].isDigit();
}

// Copies the literal whose opening quote stands at open into out (its contents blanked, with
// blank); strings collects a string's contents. Returns where its closing quote stands.
qsizetype copyLiteral(const QString &text, qsizetype open, bool blank, QString &out,
                      QStringList *strings)
{
    const QChar quote = text[open];
    out += quote;
    QString literal;
    qsizetype i = open + 1;
    for (; i < text.size() && text[i] != quote; ++i) {
        const int length = text[i] == u'\\' && i + 1 < text.size() ? 2 : 1;
        literal += text.mid(i, length);
        out += blank && text[i] != u'\n' ? QString(length, u' ') : text.mid(i, length);
        i += length - 1;
    }
    if (strings && quote == u'"')
        *strings << literal;
    if (i < text.size())
        out += quote;
    return i;
}

// C and C++ text without its comments (a comment's line breaks stay, so lines keep their
// places); with blankStrings, string and character literals keep their quotes but lose their
// contents (strings then collects them).
QString strippedCpp(const QString &text, bool blankStrings, QStringList *strings = nullptr)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QStringView two = QStringView(text).mid(i, 2);
        if (two == u"//") {
            const qsizetype end = text.indexOf(u'\n', i);
            i = end < 0 ? text.size() : end - 1;
        } else if (two == u"/*") {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? text.size() : end + 2;
            out += u' ' + QString(text.mid(i, stop - i).count(u'\n'), u'\n');
            i = stop - 1;
        } else if (text[i] == u'"' || (text[i] == u'\'' && !digitSeparator(text, i))) {
            i = copyLiteral(text, i, blankStrings, out, strings);
        } else {
            out += text[i];
        }
    }
    return out;
}

// Script, CMake and SQL text without its comments (from the marker to the line's end; a "#"
// inside a word, as in "$#", is no comment).
QString strippedLines(const QString &text, const QString &marker)
{
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        for (qsizetype at = line.indexOf(marker); at >= 0; at = line.indexOf(marker, at + 1)) {
            if (at == 0 || line[at - 1].isSpace()) {
                line.truncate(at);
                break;
            }
        }
        lines << line;
    }
    return lines.join(u'\n');
}

void addWords(const QString &text, QSet<QString> &into)
{
    static const QRegularExpression word(QStringLiteral("[\\p{L}_][\\p{L}\\p{N}_]*"));
    for (auto m = word.globalMatch(text); m.hasNext();)
        into.insert(m.next().captured());
}

bool productFile(const QString &relative)
{
    static const QStringList outside{".git", "build", "tests/", "bench/"};
    for (const QString &prefix : outside)
        if (relative.startsWith(prefix))
            return false;
    return true;
}

// A::b, as code spells a member, a nested name or a call.
const QRegularExpression &qualifiedName()
{
    static const QRegularExpression qualified(
        QStringLiteral("[\\p{L}_][\\p{L}\\p{N}_]*(::~?[\\p{L}_][\\p{L}\\p{N}_]*)+"));
    return qualified;
}

// From the brace at open, the text up to its matching brace.
QString bodyFrom(const QString &shape, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < shape.size(); ++i) {
        if (shape[i] == u'{')
            ++depth;
        else if (shape[i] == u'}' && --depth == 0)
            return shape.mid(open + 1, i - open - 1);
    }
    return shape.mid(open + 1);
}

} // namespace

void TestArchitecture::initTestCase()
{
    QFile doc(root + QStringLiteral("/ARCHITECTURE.md"));
    QVERIFY2(doc.open(QIODevice::ReadOnly), "ARCHITECTURE.md is missing at the root");
    readMap(withoutFences(QString::fromUtf8(doc.readAll())));
    QVERIFY2(!m_paths.isEmpty() && !m_names.isEmpty(), "no names found in ARCHITECTURE.md");
    readProductCode();
}

void TestArchitecture::readMap(const QString &text)
{
    static const QRegularExpression span(QStringLiteral("`([^`\\n]+)`"));
    // Given names carry Norwegian letters (mnuSMSSendingsbekreftelsePå).
    static const QRegularExpression name(
        QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]*(::~?[\\p{L}_][\\p{L}\\p{N}_]*)*$"));
    QString ownerTest; // the test path whose parenthesis the spans stand in
    qsizetype closes = -1;
    for (auto m = span.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch match = m.next();
        if (match.capturedStart() > closes)
            ownerTest.clear();
        for (const QString &word : spanWords(match.captured(1))) {
            if (looksLikePath(word)) {
                m_paths << word;
                // "`tests/x/tst_y.cpp` (`a`, `b`)": a and b are the test's.
                const qsizetype after = match.capturedEnd();
                const QString rest = text.mid(after, 3);
                if (word.startsWith(u"tests/") && rest.trimmed().startsWith(u'(')) {
                    ownerTest = word;
                    int depth = 0;
                    for (closes = text.indexOf(u'(', after); closes < text.size(); ++closes) {
                        if (text[closes] == u'(')
                            ++depth;
                        else if (text[closes] == u')' && --depth == 0)
                            break;
                    }
                }
            } else if (name.match(word).hasMatch()) {
                if (ownerTest.isEmpty())
                    m_names << word;
                else
                    m_testNames << qMakePair(word, ownerTest);
            }
        }
    }
}

void TestArchitecture::readProductCode()
{
    static const QStringList data{".sql",  ".cmake", "CMakeLists.txt", ".sh",     ".txt",
                                  ".conf", ".map",   ".qrc",           ".desktop"};
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        QFile file(path);
        if (!productFile(relative) || file.size() > 4 * 1024 * 1024 ||
            !file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        if (relative.endsWith(u".h") || relative.endsWith(u".cpp") || relative.endsWith(u".in") ||
            relative.endsWith(u".def"))
            readCpp(text);
        else if (std::any_of(data.begin(), data.end(),
                             [&](const QString &end) { return relative.endsWith(end); }))
            readData(strippedLines(text, relative.endsWith(u".sql") ? "--" : "#"));
    }
}

// Schema, CMake and scripts: every name they spell is one the program defines as data.
void TestArchitecture::readData(const QString &code)
{
    addWords(code, m_data);
    addWords(code, m_used);
    for (auto q = qualifiedName().globalMatch(code); q.hasNext();)
        m_qualified.insert(q.next().captured());
}

void TestArchitecture::readCpp(const QString &text)
{
    static const QRegularExpression declaration(QStringLiteral(
        "\\b(?:class|struct|union|enum|namespace)\\s+(?:class\\s+|struct\\s+)?(?:[A-Z_]+\\s+)?"
        "([\\p{L}_][\\p{L}\\p{N}_]*(?:::[\\p{L}_][\\p{L}\\p{N}_]*)*)\\s*(?:final\\s*)?"
        "([:{;])?"));
    QStringList strings;
    const QString shape = strippedCpp(text, true, &strings);
    addWords(strippedCpp(text, false), m_used);
    addWords(strings.join(u' '), m_data);
    for (auto q = qualifiedName().globalMatch(shape); q.hasNext();)
        m_qualified.insert(q.next().captured());
    for (auto d = declaration.globalMatch(shape); d.hasNext();) {
        const QRegularExpressionMatch match = d.next();
        // A nested namespace (portiva::com) declares each of its names.
        const QStringList names = match.captured(1).split(QStringLiteral("::"));
        for (const QString &declared : names)
            m_declared.insert(declared);
        const qsizetype open = shape.indexOf(u'{', match.capturedEnd(1));
        const qsizetype end = shape.indexOf(u';', match.capturedEnd(1));
        if (match.captured(2) == u";" || open < 0 || (end >= 0 && end < open))
            continue; // a forward declaration
        const QString inside = bodyFrom(shape, open);
        addWords(inside, m_members[names.last()]);
        if (match.captured(0).contains(QLatin1String("enum")))
            addWords(inside, m_declared); // the enumerators
    }
    readDeclarators(shape);
}

// Functions and variables as they are declared, and aliases, macros and log categories.
void TestArchitecture::readDeclarators(const QString &shape)
{
    // A type (a word, a template's ">", a reference or pointer) before the name, and after it a
    // parameter list, an initialiser or the end of a declaration. The word must be no keyword
    // that starts a statement ("return x;").
    static const QRegularExpression declarator(QStringLiteral(
        "(?:([\\p{L}\\p{N}_]+)\\s+|(?<!-)[>&*\\]]\\s*)(?:[\\p{L}_][\\p{L}\\p{N}_]*::)*~?([\\p{L}_]"
        "[\\p{L}\\p{N}_]*)\\s*[(;={\\[,]"));
    static const QSet<QString> notTypes{
        "return",    "else",   "new",    "delete", "throw", "case", "goto", "emit",    "Q_EMIT",
        "co_return", "sizeof", "typeid", "using",  "and",   "or",   "not",  "co_yield"};
    static const QRegularExpression alias(QStringLiteral(
        "\\busing\\s+([\\p{L}_]\\w*)\\s*=|#\\s*define\\s+(\\w+)|Q_(?:DECLARE_)?LOGGING_CATEGORY\\("
        "\\s*(\\w+)"));
    for (auto d = declarator.globalMatch(shape); d.hasNext();) {
        const QRegularExpressionMatch match = d.next();
        if (!notTypes.contains(match.captured(1)))
            m_declared.insert(match.captured(2));
    }
    for (auto a = alias.globalMatch(shape); a.hasNext();) {
        const QRegularExpressionMatch match = a.next();
        for (int i = 1; i <= 3; ++i)
            if (!match.captured(i).isEmpty())
                m_declared.insert(match.captured(i));
    }
}

// A plain name is defined when the code declares it or spells it as data; the toolkit's own
// names (Qt's) when the code uses them. A qualified one when the code spells it so (a
// definition out of its class, a call), or when the body of its owner declares the member.
bool TestArchitecture::defined(const QString &name) const
{
    const QStringList parts = QString(name).remove(u'~').split(QStringLiteral("::"));
    if (parts.size() == 1) {
        if (name.startsWith(u'Q') && name.size() > 1 && name[1].isUpper())
            return m_used.contains(name);
        return m_declared.contains(name) || m_data.contains(name);
    }
    if (m_qualified.contains(name))
        return true;
    return m_members.value(parts.at(parts.size() - 2)).contains(parts.last());
}

void TestArchitecture::everyPathExists()
{
    QStringList missing;
    for (const QString &path : std::as_const(m_paths))
        if (!QFileInfo::exists(root + u'/' + path))
            missing << path;
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no longer in the tree: ") +
                                           missing.join(QStringLiteral(", "))));
}

void TestArchitecture::everyNameIsDefinedInProductCode()
{
    QStringList missing;
    for (const QString &name : std::as_const(m_names))
        if (!defined(name))
            missing << name;
    missing.removeDuplicates();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not defined in product code: ") +
                                           missing.join(QStringLiteral(", "))));
}

void TestArchitecture::everyTestNameIsDefinedInItsTest()
{
    QStringList missing;
    for (const auto &[name, test] : std::as_const(m_testNames)) {
        QStringList files{root + u'/' + test};
        if (QFileInfo(files.first()).isDir()) {
            files.clear();
            for (QDirIterator it(root + u'/' + test, {"*.h", "*.cpp"}, QDir::Files); it.hasNext();)
                files << it.next();
        }
        QSet<QString> words;
        for (const QString &path : std::as_const(files)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                addWords(strippedCpp(QString::fromUtf8(file.readAll()), true), words);
        }
        if (!words.contains(name))
            missing << name + QStringLiteral(" (") + test + u')';
    }
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("not in its test: ") + missing.join(QStringLiteral(", "))));
}

void TestArchitecture::commentsAndTestsDefineNothing_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shape");
    QTest::newRow("line comment") << "int a; // class Gone\n"
                                  << "int a; \n";
    QTest::newRow("block comment") << "int /* struct Gone { } */ b;"
                                   << "int   b;";
    QTest::newRow("string kept, blanked in the shape") << "f(\"// not a comment\");"
                                                       << "f(\"                \");";
    QTest::newRow("escaped quote") << "g(\"a\\\"b\"); // c"
                                   << "g(\"    \"); ";
    QTest::newRow("quote as a character") << "h(u'\"'); // i"
                                          << "h(u' '); ";
}

// The stripping the check stands on: a name only a comment spells is not in the code, and a
// string's words are data, never declarations.
void TestArchitecture::commentsAndTestsDefineNothing()
{
    QFETCH(QString, code);
    QFETCH(QString, shape);
    QCOMPARE(strippedCpp(code, true), shape);
    QVERIFY(!productFile(QStringLiteral("tests/admin/tst_useradmin.cpp")));
    QVERIFY(!productFile(QStringLiteral("bench/bench_db.cpp")));
    QVERIFY(productFile(QStringLiteral("admin/UserAdmin.cpp")));
}

QTEST_GUILESS_MAIN(TestArchitecture)
#include "tst_architecture.moc"
