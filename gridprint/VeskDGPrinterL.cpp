/*
 * Implements a COM-style grid printer object. Each instance keeps its own PropertyValues, while
 * print settings shared by every instance live in the module state. A put writes both copies. A
 * plain get also copies the instance's value into the shared copy, so the most recently read or
 * written instance sets what prints. Every public property call and most methods pass through
 * entry(), which checks the Qt application and thread, turns exceptions into HRESULTs and records
 * the last failure for getLastError. printDBGRID builds pages from a grid and then either shows a
 * modal preview or prints the chosen pages. The remaining methods are reference counting, stub
 * dispatch and test hooks on the module state.
 */
#include "gridprint/VeskDGPrinterL.h"

#include "gridprint/Module.h"
#include "gridprint/engine/GridprintLog.h"
#include "gridprint/engine/frmPREVIEW.h"
#include "platform/com/ComRegistry.h"
#include "platform/vb/Error.h"
#include "platform/vb/Vb.h"

#include <QApplication>
#include <QImageReader>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>
#include <memory>

namespace portiva::gridprint
{

using com::E_POINTER_;
using com::S_OK_;

namespace
{

// Converts the interface's argument types into storage. A VBool lands in an int16_t and a UTF-16
// pointer becomes a QString.
void store(int16_t &to, VBool v)
{
    to = v;
}
void store(int32_t &to, int32_t v)
{
    to = v;
}
void store(float &to, float v)
{
    to = v;
}
void store(QString &to, const char16_t *v)
{
    to = com::toQString(v);
}

// The reverse of store. The QString overload hands out a new BStr made by bstrFrom.
void give(int16_t v, VBool *out)
{
    *out = v;
}
void give(int32_t v, int32_t *out)
{
    *out = v;
}
void give(float v, float *out)
{
    *out = v;
}
void give(const QString &v, BStr *out)
{
    *out = com::bstrFrom(v);
}

// The single settings object in moduleState(). Every instance reads and writes the same one.
SharedPrintSettings &shared()
{
    return moduleState().settings;
}

} // namespace

// g_objects counts live instances. The constructor and destructor keep it balanced.
VeskDGPrinterL::VeskDGPrinterL()
{
    ++g_objects;
}

VeskDGPrinterL::~VeskDGPrinterL()
{
    --g_objects;
}

// A stored orientation of 0 is replaced by Portrait, and a failure to read or set it aborts. A
// paper size of 0 is replaced by Letter, but that result is not checked. The shared settings then
// get headers on, the full grid, Letter paper and a released layout, whatever the printer
// accepted.
HResult VeskDGPrinterL::initialize()
{
    int32_t value = 0;
    HResult hr = get_Orientation(&value);
    if (com::succeeded(hr) && value == 0)
        hr = put_Orientation(Portrait);
    if (com::failed(hr))
        return hr;
    value = 0;
    // put_PaperSize returns S_OK even when the printer refuses, after showing a message. Its
    // result is not checked here either way.
    if (com::succeeded(get_PaperSize(&value)) && value == 0)
        put_PaperSize(Letter); // a refusing printer says so; creation goes on
    SharedPrintSettings &s = shared();
    s.Headers = com::VTrue;
    s.Grid = c_ALL;
    s.PaperSize = Letter;
    moduleState().layout.layoutHeld = false;
    moduleState().layout.drawTarget = 1;
    return S_OK_;
}

// Wraps each call. Without a QCoreApplication, or off the application's thread, it returns before
// clearing the last error, so getLastError still reports the previous failure.
template <class F> HResult VeskDGPrinterL::entry(F &&body)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return com::CO_E_NOTINITIALIZED_;
    if (QThread::currentThread() != app->thread())
        return com::RPC_E_WRONG_THREAD_;
    // Cleared at the start, so getLastError describes only the most recent call that got this far.
    m_lastHr = 0;
    m_lastText.clear();
    HResult hr = S_OK_;
    try {
        hr = body();
        if (com::failed(hr))
            m_lastText = com::describe(hr);
    } catch (const Error &e) {
        // An Error with number 0 becomes E_FAIL. A nonzero number is mapped through runtimeError.
        // Exceptions of other types are not caught.
        hr = e.number() ? com::runtimeError(e.number()) : com::E_FAIL_;
        m_lastText = e.description();
    } catch (const std::exception &e) {
        hr = com::E_FAIL_;
        m_lastText = QString::fromLocal8Bit(e.what());
    }
    // A failed HRESULT that the body returns also gets its text from describe, so every failure
    // path leaves a message.
    if (com::failed(hr)) {
        m_lastHr = hr;
        // The caller is told by the result; the log keeps what the component could not do.
        qCInfo(lcGridprint).noquote() << "A call of the grid printer failed -" << m_lastText;
    }
    return hr;
}

// Gives the instance's value to out. A null out returns E_POINTER before anything is copied.
template <class T, class Out>
HResult VeskDGPrinterL::getEntry(T PropertyValues::*member, Out out, bool copy)
{
    return entry([&] {
        if (!out)
            return E_POINTER_;
        give(m_values.*member, out);
        // Reading makes this instance's value the active one.
        if (copy)
            static_cast<PropertyValues &>(shared()).*member = m_values.*member;
        return S_OK_;
    });
}

// Writes the instance copy and the shared copy. Apart from a throwing store, it always returns
// S_OK.
template <class T, class In> HResult VeskDGPrinterL::putEntry(T PropertyValues::*member, In value)
{
    return entry([&] {
        store(m_values.*member, value);
        store(static_cast<PropertyValues &>(shared()).*member, value);
        return S_OK_;
    });
}

// Reads only the module-wide setting. No instance value takes part.
template <class T, class Out>
HResult VeskDGPrinterL::getShared(T SharedPrintSettings::*member, Out out)
{
    return entry([&] {
        if (!out)
            return E_POINTER_;
        give(shared().*member, out);
        return S_OK_;
    });
}

// Writes only the module-wide setting, so every instance sees the change at once.
template <class T, class In>
HResult VeskDGPrinterL::putShared(T SharedPrintSettings::*member, In value)
{
    return entry([&] {
        store(shared().*member, value);
        return S_OK_;
    });
}

// entries.def lists each property once, and these macros expand it into get_/put_ methods. A Plain
// get copies into the shared settings, while a NoCopy get does not.
#define TABULON_GET_Plain(N, K)                                                                    \
    HResult VeskDGPrinterL::get_##N(K::Out out)                                                    \
    {                                                                                              \
        return getEntry(&PropertyValues::N, out, true);                                            \
    }
#define TABULON_GET_NoCopy(N, K)                                                                   \
    HResult VeskDGPrinterL::get_##N(K::Out out)                                                    \
    {                                                                                              \
        return getEntry(&PropertyValues::N, out, false);                                           \
    }
// A Custom get behaves like a Plain one.
#define TABULON_GET_Custom(N, K) TABULON_GET_Plain(N, K)
#define TABULON_PUT_Plain(N, K)                                                                    \
    HResult VeskDGPrinterL::put_##N(K::In value)                                                   \
    {                                                                                              \
        return putEntry(&PropertyValues::N, value);                                                \
    }
// Both kinds of put already write both copies, so NoCopy makes no difference on the put side.
#define TABULON_PUT_NoCopy(N, K) TABULON_PUT_Plain(N, K)
// A Custom put expands to nothing, so that put must be written by hand in this file.
#define TABULON_PUT_Custom(N, K)
#define TABULON_PROP(N, K, F) TABULON_GET_##F(N, K) TABULON_PUT_##F(N, K)
// Shared properties have no per-instance copy. Their get and put go straight to
// SharedPrintSettings.
#define TABULON_PROP_SHARED(N, K)                                                                  \
    HResult VeskDGPrinterL::get_##N(K::Out out)                                                    \
    {                                                                                              \
        return getShared(&SharedPrintSettings::N, out);                                            \
    }                                                                                              \
    HResult VeskDGPrinterL::put_##N(K::In value)                                                   \
    {                                                                                              \
        return putShared(&SharedPrintSettings::N, value);                                          \
    }
// Entries that exist in one direction only expand just that half.
#define TABULON_GET(N, K, F) TABULON_GET_##F(N, K)
#define TABULON_PUT(N, K, F) TABULON_PUT_##F(N, K)
// Methods listed in entries.def are written by hand, so they expand to nothing here. The #undef
// lines that follow keep the macros from leaking past this file.
#define TABULON_METHOD(N, P)
#include "gridprint/entries.def"
#undef TABULON_GET_Plain
#undef TABULON_GET_NoCopy
#undef TABULON_GET_Custom
#undef TABULON_PUT_Plain
#undef TABULON_PUT_NoCopy
#undef TABULON_PUT_Custom
#undef TABULON_PROP
#undef TABULON_PROP_SHARED
#undef TABULON_GET
#undef TABULON_PUT
#undef TABULON_METHOD

// Makes two separate entry calls, so the recorded last error comes from the second one.
HResult VeskDGPrinterL::put_objectLeft(float value)
{
    VBool centred = com::VFalse;
    const HResult hr = get_centerObjectHorizontal(&centred);
    if (com::failed(hr))
        return hr;
    // Nothing is stored in either copy, and the call still reports success.
    if (centred)
        return S_OK_; // a centred table places itself
    return putEntry(&PropertyValues::objectLeft, value);
}

// Besides storing the value, this applies it to the module's printer right away.
HResult VeskDGPrinterL::put_Orientation(int32_t value)
{
    return entry([&] {
        m_values.Orientation = value;
        shared().Orientation = value;
        applyOrientation(moduleState().printer(), value);
        return S_OK_;
    });
}

// The value is stored in both copies even when the printer refuses it. A refusal only shows a
// message, and the call still returns S_OK.
HResult VeskDGPrinterL::put_PaperSize(int32_t value)
{
    return entry([&] {
        m_values.PaperSize = value;
        shared().PaperSize = value;
        ModuleState &state = moduleState();
        QPrinter &printer = state.printer();
        // QPageSize::id(int) reads the value as a Windows paper number and gives Custom when there
        // is no match. That case is treated as refused.
        const QPageSize::PageSizeId id = QPageSize::id(int(value));
        bool refused = id == QPageSize::Custom || state.simulatePaperRefusal;
        // A printer with an empty name skips the supported-size check.
        if (!refused && !printer.printerName().isEmpty()) {
            const QList<QPageSize> sizes = QPrinterInfo(printer).supportedPageSizes();
            // An empty supported list counts as supporting every size.
            bool found = sizes.isEmpty();
            for (const QPageSize &size : sizes)
                found = found || size.id() == id;
            refused = !found;
        }
        if (!refused)
            refused = !printer.setPageSize(QPageSize(id));
        if (refused)
            state.showMessage(QStringLiteral("The selected printer - ") + printer.printerName() +
                              QStringLiteral(" - does not support paper size - ") +
                              QString::number(value) + QStringLiteral(" - "));
        return S_OK_;
    });
}

// Keeps a clone of the caller's recordset, not the object passed in. A query that fails but
// reports success becomes E_NOINTERFACE.
HResult VeskDGPrinterL::putref_DataGridRecordset(com::IUnknownLike *rs)
{
    return entry([&] {
        if (!rs)
            return E_POINTER_;
        HResult hr = S_OK_;
        com::ComPtr<IRecordsetLike> source =
            com::queryAs<IRecordsetLike>(rs, IID_IRecordsetLike, &hr);
        if (!source)
            return com::failed(hr) ? hr : com::E_NOINTERFACE_;
        com::ComPtr<IRecordsetLike> clone;
        hr = source->clone(clone.put());
        if (com::failed(hr) || !clone)
            return com::failed(hr) ? hr : com::E_FAIL_;
        int32_t rows = 0, fields = 0;
        // Results of these two calls are not checked. A count that fails to load stays 0.
        clone->recordCount(&rows);
        clone->fieldCount(&fields);
        SharedPrintSettings &s = shared();
        s.recordset = std::move(clone); // the previous clone goes with this
        s.rowCount = rows;
        s.fieldCount = fields;
        return S_OK_;
    });
}

// Index is 1-based and the list is resized to exactly *index. From a list [a, b], index 4 with
// width 1.5 gives [a, b, 0, 1.5]. Index 1 on a five-item list cuts it to one item.
HResult VeskDGPrinterL::changeColumnWidths(int16_t *index, float *ColumnSize)
{
    return entry([&] {
        if (!index || !ColumnSize)
            return E_POINTER_;
        // Index 0 or below raises SubscriptOutOfRange, and entry turns that into the failure
        // result.
        if (*index < 1)
            vb::raise(vb::SubscriptOutOfRange);
        std::vector<float> &list = shared().columnWidthList;
        list.resize(size_t(*index), 0.f);
        list[size_t(*index - 1)] = *ColumnSize;
        return S_OK_;
    });
}

HResult VeskDGPrinterL::printDBGRID(com::IUnknownLike **DBGRID)
{
    // The preview runs a nested event loop; a release made inside it must not end the object
    // while this call still runs.
    addRef();
    const HResult hr = entry([&] {
        if (!DBGRID)
            return E_POINTER_;
        // DBGRID is dereferenced once and the grid pointer is passed on without an addRef of its
        // own.
        return runPrint(*DBGRID);
    });
    release();
    return hr;
}

// Does nothing and returns S_OK while a preview holds the layout or when BuildGridPages produces
// nothing. In neither case is layoutHeld cleared here.
HResult VeskDGPrinterL::runPrint(com::IUnknownLike *grid)
{
    ModuleState &state = moduleState();
    SharedPrintSettings &s = state.settings;
    PageLayout &L = state.layout;
    QPrinter &printer = state.printer();
    PrintEngine engine = state.engine();
    if (L.layoutHeld)
        return S_OK_; // a preview of this thread is open and holds its layout
    applyOrientation(printer, s.Orientation);
    engine.measurePrinter(printer);
    if (!engine.BuildGridPages(grid))
        return S_OK_;
    // Whatever ends the run, the next print must not find the layout held.
    const std::unique_ptr<PageLayout, void (*)(PageLayout *)> release(
        &L, [](PageLayout *l) { l->layoutHeld = false; });

    VBool preview = com::VFalse;
    get_ShowPreview(&preview);
    // Any nonzero VBool counts as true.
    if (preview) {
        int32_t orientation = 0;
        get_Orientation(&orientation);
        // An empty icon path is allowed. A non-empty one that QImageReader cannot read raises
        // InvalidPicture before any window appears.
        if (!s.PreviewICONpath.isEmpty() && !QImageReader(s.PreviewICONpath).canRead())
            vb::raise(vb::InvalidPicture);
        frmPREVIEW::Services services{engine,
                                      s,
                                      L,
                                      printer,
                                      state.dialog(),
                                      [&state](const QString &t) { state.showMessage(t); }};
        auto *window = new frmPREVIEW(services);
        state.preview = window;
        window->setWindowTitle(s.PreviewCaption);
        // exec is modal. The object stays alive through printDBGRID's addRef even if a release
        // happens inside this loop.
        window->exec();
        delete window;
        return S_OK_;
    }
    QList<int> pages;
    L.pageFrom = 1;
    L.pageTo = L.pages;
    L.copies = 1;
    // With the dialog on, a cancel returns S_OK and prints nothing. The dialog fills pages with
    // the chosen range.
    if (s.ShowPrinterDialog) {
        int copies = 1;
        VeskprintDLG dialog(state.dialog());
        if (!dialog.retShowPrinterVals(printer, QApplication::activeWindow(), 1, L.pages, pages,
                                       copies))
            return S_OK_;
    } else {
        // Without the dialog every page prints. For example, L.pages = 3 gives pages 1, 2 and 3.
        for (int p = 1; p <= L.pages; ++p)
            pages << p;
    }
    engine.PrintPages(printer, pages);
    return S_OK_;
}

// The three identity IIDs all return the same I_VeskDGPrinterL pointer. Every success adds a
// reference. An unknown IID sets *out to null.
HResult VeskDGPrinterL::queryInterface(const com::Guid &iid, void **out)
{
    if (!out)
        return E_POINTER_;
    if (iid == com::IID_IUnknownLike || iid == com::IID_IDispatchLike || iid == IID__VeskDGPrinterL)
        *out = static_cast<I_VeskDGPrinterL *>(this);
    else if (iid == IID_IErrorInfoLike)
        *out = static_cast<IErrorInfoLike *>(this);
    else if (iid == IID_ITabulonTestHooks)
        *out = static_cast<ITabulonTestHooks *>(this);
    else {
        *out = nullptr;
        return com::E_NOINTERFACE_;
    }
    addRef();
    return S_OK_;
}

uint32_t VeskDGPrinterL::addRef()
{
    return ++m_refs;
}

// Deletes the object when the count reaches zero. The returned count must not be followed by any
// use of the object.
uint32_t VeskDGPrinterL::release()
{
    const uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

// Reporting zero type infos, together with the E_NOTIMPL stubs below, means late binding by name
// is not supported. Callers must use the interface methods directly.
HResult VeskDGPrinterL::getTypeInfoCount(uint32_t *count)
{
    if (!count)
        return E_POINTER_;
    *count = 0;
    return S_OK_;
}

HResult VeskDGPrinterL::getTypeInfo(uint32_t, uint32_t, void **)
{
    return com::E_NOTIMPL_;
}

HResult VeskDGPrinterL::getIDsOfNames(const com::Guid &, char16_t **, uint32_t, uint32_t, int32_t *)
{
    return com::E_NOTIMPL_;
}

HResult VeskDGPrinterL::invoke(int32_t, const com::Guid &, uint32_t, uint16_t, void *,
                               com::VariantLike *, void *, uint32_t *)
{
    return com::E_NOTIMPL_;
}

// Does not go through entry, so reading the last error neither clears it nor checks the thread.
HResult VeskDGPrinterL::getLastError(int32_t *number, BStr *description)
{
    if (!number || !description)
        return E_POINTER_;
    *number = m_lastHr;
    *description = com::bstrFrom(m_lastText);
    return S_OK_;
}

// Sends the module printer's output to a PDF file. A dpi of 0 or less keeps the resolution. A
// negative margin keeps the margins, and 0 sets them to zero.
HResult VeskDGPrinterL::usePdfOutput(const char16_t *path, int32_t dpi, float marginsPt)
{
    return entry([&] {
        QPrinter &p = moduleState().printer();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(com::toQString(path));
        if (dpi > 0)
            p.setResolution(dpi);
        if (marginsPt >= 0)
            p.setPageMargins(QMarginsF(marginsPt, marginsPt, marginsPt, marginsPt),
                             QPageLayout::Point);
        return S_OK_;
    });
}

// Test hook that scripts the answer of the next print dialog. Like the other hooks, it bypasses
// entry.
HResult VeskDGPrinterL::answerPrintDialog(VBool accept, int32_t from, int32_t to)
{
    ModuleState &state = moduleState();
    state.scriptedDialog = true;
    state.scripted.accept = accept != 0;
    state.scripted.from = from;
    state.scripted.to = to;
    return S_OK_;
}

HResult VeskDGPrinterL::captureMessages(VBool on)
{
    moduleState().captureMessages = on != 0;
    return S_OK_;
}

// Joins the captured messages with newlines, then empties the list, so each message is returned
// once.
HResult VeskDGPrinterL::takeMessages(BStr *joined)
{
    if (!joined)
        return E_POINTER_;
    QStringList &messages = moduleState().capturedMessages;
    *joined = com::bstrFrom(messages.join(u'\n'));
    messages.clear();
    return S_OK_;
}

// While on, put_PaperSize treats every size as refused.
HResult VeskDGPrinterL::simulatePaperRefusal(VBool on)
{
    moduleState().simulatePaperRefusal = on != 0;
    return S_OK_;
}

// Copies whatever the last layout measurement left in PageLayout.
HResult VeskDGPrinterL::printableArea(float *left, float *top, float *width, float *height)
{
    if (!left || !top || !width || !height)
        return E_POINTER_;
    const PageLayout &L = moduleState().layout;
    *left = L.printableLeft;
    *top = L.printableTop;
    *width = L.printableWidth;
    *height = L.printableHeight;
    return S_OK_;
}

HResult VeskDGPrinterL::printerPage(int32_t *orientation, int32_t *pageSizeId)
{
    if (!orientation || !pageSizeId)
        return E_POINTER_;
    // Reports Qt's PageSizeId, not the Windows number that put_PaperSize takes. Landscape gives 1
    // and everything else gives 0.
    const QPageLayout layout = moduleState().printer().pageLayout();
    *orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
    *pageSizeId = int32_t(layout.pageSize().id());
    return S_OK_;
}

HResult VeskDGPrinterL::layoutHeld(VBool *held)
{
    if (!held)
        return E_POINTER_;
    *held = moduleState().layout.layoutHeld ? com::VTrue : com::VFalse;
    return S_OK_;
}

} // namespace portiva::gridprint
