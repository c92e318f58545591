/*
 * Leads the user through the program's windows: the login window Form1 first, then the table
 * chooser Form2, then the table editor Form3, and back again. Form1 is made together with the flow
 * and given hooks into it; Form2 and Form3 are made, loaded and wired on first use, then shown and
 * hidden again as needed. Each move runs as numbered steps of a Handler and shows the next window
 * before hiding the current one. A closed window or a request to quit ends in quitRequested, which
 * the caller turns into leaving the event loop.
 */
#include "WindowFlow.h"
#include "app/ErrorReport.h"
#include "app/WindowConventions.h"
#include "platform/AppContext.h"

#include "connection/ConnectionSpec.h"
#include "connection/Form1.h"
#include "connection/SettingsStore.h"
#include "export/ExportActions.h"
#include "schema/NewTableDialog.h"
#include "tables/Form2.h"
#include "tables/Form3.h"
#include "tables/TableCatalogue.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

namespace tabulon {

namespace {
void centre(QWidget* window)
{
    // Without a primary screen the window stays where it is.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The frame size includes the window's frame once it has one; before that the bare size is
        // used. With the area's centre at (960, 520), a 400 by 300 window moves to (760, 370).
        const QSize size = window->frameSize().isValid() ? window->frameSize() : window->size();
        window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}
} // namespace

WindowFlow::WindowFlow(AppContext& ctx, SettingsStore& store) : ctx_(ctx), store_(store)
{
    form1_ = std::make_unique<Form1>(ctx_, store_);
    Form1::Hooks hooks;
    // Form1 reaches the flow only through these hooks: the advance at start-up, the printer check
    // and Next.
    hooks.automaticAdvance = [this] { automaticAdvance(); };
    hooks.checkPdfPrinter = [this] { checkPdfPrinter(); };
    hooks.next = [this] { form1Next(); };
    form1_->setHooks(std::move(hooks));
    connect(form1_.get(), &Form1::closed, this, &WindowFlow::end);
}

WindowFlow::~WindowFlow() = default;

void WindowFlow::start()
{
    // Form_Load may advance at once through the automaticAdvance hook, which shows Form2 and hides
    // Form1.
    form1_->Form_Load();
    // The advance at start-up hides the login window; otherwise it is the first window shown.
    if (!(form2_ && form2_->isVisible())) {
        // Sized first so that centre works with its final size.
        form1_->adjustSize();
        centre(form1_.get());
        form1_->show();
    }
}

Form2& WindowFlow::form2()
{
    // Made only once; later calls return the same window, with its list and connections kept.
    if (!form2_) {
        form2_ = std::make_unique<Form2>(ctx_);
        form2_->Form_Load();
        centre(form2_.get());
        connect(form2_.get(), &Form2::closed, this, &WindowFlow::end);
        connect(form2_->PushButton2, &QPushButton::clicked, this, &WindowFlow::form2Back);
        connect(form2_->PushButton3, &QPushButton::clicked, this, &WindowFlow::form2Next);
        connect(form2_->PushButton1, &QPushButton::clicked, this, &WindowFlow::form2CreateTable);
    }
    return *form2_;
}

Form3& WindowFlow::form3()
{
    if (!form3_) {
        form3_ = std::make_unique<Form3>(ctx_);
        form3_->Form_Load();
        centre(form3_.get());
        connect(form3_.get(), &Form3::quitRequested, this, &WindowFlow::end);
        connect(form3_.get(), &Form3::backRequested, this, [this] {
            Handler h(ctx_, loc::Form3_Back);
            // Going back shows the chooser before hiding the editor.
            h.step(100, [&] { form2().show(); });
            h.step(102, [&] { form3_->hide(); });
        });
    }
    return *form3_;
}

void WindowFlow::form1Next(Advance how)
{
    Handler h(ctx_, loc::Form1_Next);
    const ConnectionSpec server = form1_->connectionSpec();
    // A connection spec that reports a failure stops the advance here. Only a press of Next shows
    // the message; an advance at start-up fails silently, and start then shows the login window.
    if (const std::optional<QString> failure = server.failure()) {
        if (how == Advance::ByUser)
            sayCouldNotConnect(ctx_, *failure);
        return;
    }
    h.step(102, [&] { FillTableList(server, form2().List1); });
    h.step(104, [&] {
        // Selects the first table when the list has any, so Next on Form2 works without a click.
        if (form2().List1->count() > 0)
            form2().List1->setCurrentRow(0);
    });
    h.step(106, [&] { form2().show(); });
    h.step(108, [&] { form1_->hide(); });
}

void WindowFlow::automaticAdvance()
{
    Handler h(ctx_, loc::Form1_Load);
    const ConnectionSpec server = form1_->connectionSpec();
    // Joined with &&, so opens() is tried only when a server is set; a failure then advances
    // nothing and shows no message.
    if (h.when(140, [&] { return server.hasServer(); }) &&
        h.when(142, [&] { return server.opens(); }))
        h.step(144, [&] { form1Next(Advance::AtStartUp); });
}

void WindowFlow::form2Back()
{
    Handler h(ctx_, loc::Form2_Back);
    h.step(100, [&] { form1_->show(); });
    h.step(102, [&] { form2_->hide(); });
}

void WindowFlow::form2Next()
{
    Form2& chooser = form2();
    Handler h(ctx_, loc::Form2_Next);
    // With nothing selected, the prompt is shown and no window changes.
    if (h.when(104, [&] { return chooser.List1->selectedItems().isEmpty(); })) {
        h.step(136, [&] { ctx_.say(QStringLiteral("Please select a table")); });
        return;
    }
    h.step(106, [&] { chooser.pointer().set(Pointer::Hourglass); });
    // Lines 108 to 114: the table's own connection, opened before the editor shows.
    form3().openTableConnection(h, form1_->connectionSpec());
    h.step(116, [&] { ctx_.currentTable = chooser.List1->selectedItems().first()->text(); });
    h.step(118, [&] { form3().show(); });
    h.step(120,
           [&] { form3().Label2->setText(QStringLiteral(" Now Editing: ") + ctx_.currentTable); });
    // Lines 122 to 130: the grid unbound, the table read on that connection, bound, focused.
    form3().readOpenedTable(h);
    h.step(132, [&] { chooser.hide(); });
    h.step(134, [&] { chooser.pointer().set(Pointer::Default); });
}

void WindowFlow::form2CreateTable()
{
    Form2& chooser = form2();
    Handler h(ctx_, loc::Form2_CreateTable);
    const ConnectionSpec server = form1_->connectionSpec();
    runCreateTableDialog(h, ctx_, server, &chooser);
    h.step(106, [&] { chooser.pointer().set(Pointer::Hourglass); });
    h.step(116, [&] { chooser.setEnabled(false); });
    // The list is read again so that a table the dialog created shows up; the chooser stays
    // disabled while the list refills.
    h.step(118, [&] { FillTableList(server, chooser.List1); });
    h.step(122, [&] {
        if (chooser.List1->count() > 0)
            chooser.List1->setCurrentRow(0);
    });
    h.step(124, [&] { chooser.setEnabled(true); });
    h.step(126, [&] { chooser.pointer().set(Pointer::Default); });
}

QString pdfPrinterSetupDetails()
{
    // Keep the command in step with scripts/setup-pdf-printer.sh, which runs exactly this.
    return QStringLiteral(
        "Here the PDF printer is a CUPS print queue named Vantorel_PDF_Writer with the description "
        "\"Vantorel PDF Writer\". It writes each PDF file through cups-pdf into the folder PDF of "
        "your home folder. The steps above are for Windows; on this computer add the queue this "
        "way:\n"
        "\n"
        "1) Install CUPS and cups-pdf (as root):\n"
        "   apt-get install cups printer-driver-cups-pdf\n"
        "\n"
        "2) Run Tabulon's setup script, scripts/setup-pdf-printer.sh (run.sh and test.sh run it "
        "too). "
        "It starts the CUPS scheduler if it is not running, then adds the queue with this one "
        "command (through sudo when you are not root):\n"
        "   lpadmin -p Vantorel_PDF_Writer -D \"Vantorel PDF Writer\" -v cups-pdf:/ "
        "-P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd -E\n"
        "It never changes your default printer.\n"
        "\n"
        "3) Start Tabulon again.\n"
        "\n"
        "Until then, \"PDF\" asks where to save the PDF file and writes it there itself.");
}

void WindowFlow::checkPdfPrinter()
{
    // The message text is kept as it has always been; the details say how to do it here.
    if (findPdfPrinter(ctx_.printers))
        return;
    Message m{pdfPrinterMissingText(), ctx_.appTitle, MessageIcon::None, MessageButtons::Ok};
    m.details = pdfPrinterSetupDetails();
    ctx_.prompter.show(m);
}

void WindowFlow::end()
{
    // Every close or quit request of the windows ends here; whoever receives the signal decides
    // how to quit.
    emit quitRequested();
}

} // namespace tabulon
