/*
 * Turns a drawn frame into a one-page PDF held in a string. encodePdf opens a cairo surface that
 * streams its bytes through append into that string, scales the context so that drawing can use
 * framebuffer pixels, and lets draw paint the background, then the vector items, then the texts on
 * top. The bytes count only once the surface is finished, and an empty string stands for failure.
 */
#include "picture/pdf_writer.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <memory>

#include "picture/vector_frame.hpp"
#include "platform/cp437.hpp"
#include "platform/program_end.hpp"

namespace picture {

namespace {

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void setColour(cairo_t* cr, const Framebuffer& fb, int c) {
    // The mask keeps the index within the 16 palette entries, so colour 17 gives entry 1.
    const std::uint32_t rgb = fb.palette[c & 15];
    cairo_set_source_rgb(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
}

void draw(cairo_t* cr, const Framebuffer& fb) {
    setColour(cr, fb, 0);
    cairo_rectangle(cr, 0, 0, fb.width, fb.height);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    for (const VectorItem& item : vectorItems(fb)) {
        setColour(cr, fb, item.colour);
        if (item.bar) {
            // Both corners belong to the bar, hence the + 1: x from 10 to 19 is 10 wide.
            cairo_rectangle(cr, item.x1, item.y1, item.x2 - item.x1 + 1, item.y2 - item.y1 + 1);
            cairo_fill(cr);
            continue;
        }
        // Through the pixels' centres, as in the SVG.
        for (std::size_t k = 0; k + 1 < item.points.size(); k += 2)
            (k ? cairo_line_to : cairo_move_to)(cr, item.points[k] + 0.5, item.points[k + 1] + 0.5);
        const double dash[] = {2, 2};
        // The dash stays set in the context from item to item, so a solid line has to clear it
        // with a count of 0.
        cairo_set_dash(cr, dash, item.dotted ? 2 : 0, 0);
        cairo_stroke(cr);
    }
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9);
    for (const FrameText& t : fb.texts) {
        if (t.mark) continue;
        const std::string text = cp437::toUtf8(t.text);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        setColour(cr, fb, t.colour);
        cairo_save(cr);
        cairo_translate(cr, t.left, t.bottom - 1);
        // Stretches the text to the width it has on the screen, whatever font was found: an
        // advance of 50 over 40 pixels scales by 0.8. The origin is already at the left edge, so
        // that edge stays put.
        if (t.right > t.left && extents.x_advance > 0) cairo_scale(cr, (t.right - t.left) / extents.x_advance, 1);
        cairo_move_to(cr, 0, 0);
        cairo_show_text(cr, text.c_str());
        cairo_restore(cr);
    }
}

}  // namespace

std::string encodePdf(const Framebuffer& fb, std::string_view title, int width, int height) {
    platform::QuietFloatingPoint quiet;  // (libraries run without the traps)
    if (fb.width <= 0 || fb.height <= 0) return {};
    // Without a usable size the page is one and a half times the frame: 640 x 480 gives 960 x 720,
    // or 720 x 540 points.
    if (width <= 0 || height <= 0) width = fb.width * 3 / 2, height = fb.height * 3 / 2;
    std::string out;
    // Points of 1/72 inch: a pixel at 96 per inch is three quarters of one.
    const double pageWidth = width * 0.75, pageHeight = height * 0.75;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(append, &out, pageWidth, pageHeight), cairo_surface_destroy);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, cp437::toUtf8(title).c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Kirvan");
    bool drawn = false;
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
        cairo_scale(cr.get(), pageWidth / fb.width, pageHeight / fb.height);
        draw(cr.get(), fb);
        cairo_show_page(cr.get());
        drawn = cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
    }
    // Finishing writes the rest of the document through append, so the status is read after it and
    // before the surface is released.
    cairo_surface_finish(surface.get());
    const bool made = drawn && cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS;
    surface.reset();
    // The font caches cairo and fontconfig keep for the next document, given back: a run
    // draws one, and a leak checker would count them.
    cairo_debug_reset_static_data();
    FcFini();
    return made ? out : std::string();
}

}  // namespace picture
