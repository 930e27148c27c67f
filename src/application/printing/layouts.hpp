#pragma once
// What each printed page shows and in which order: the customer receipt, the kitchen and bar
// tickets, and the printer test page; and each page framed into the bytes of one print job.
//
// The draw_* functions draw onto a canvas the caller made (so a test can record the calls);
// the layout_* functions make the canvas of the printer's width themselves. None of them
// fails: a missing field leaves its element out.

#include <cstdint>
#include <string_view>
#include <vector>

#include "application/orders/details.hpp"
#include "application/printing/canvas.hpp"
#include "application/printing/records.hpp"
#include "application/store_settings/records.hpp"

namespace printing {

using orders::OrderDto;

inline constexpr std::string_view kKitchenTitle = "المطبخ";
inline constexpr std::string_view kBarTitle = "البار";

void draw_receipt(raster::Canvas& canvas, const OrderDto& order, const PrinterDto& printer,
                  bool reprint, const store_settings::StoreSettingsDto& settings);
raster::Canvas layout_receipt(const OrderDto& order, const PrinterDto& printer, bool reprint,
                              const store_settings::StoreSettingsDto& settings);
// The drawer opens only for a CASH order on a drawer-kick printer, never on a reprint.
std::vector<std::uint8_t> render_receipt_job(const OrderDto& order, const PrinterDto& printer,
                                             bool reprint,
                                             const store_settings::StoreSettingsDto& settings);

void draw_ticket(raster::Canvas& canvas, const OrderDto& order, bool reprint,
                 std::string_view title);
raster::Canvas layout_ticket(const OrderDto& order, const PrinterDto& printer, bool reprint,
                             std::string_view title);
// Tickets never open the drawer.
std::vector<std::uint8_t> render_kitchen_ticket_job(const OrderDto& order,
                                                    const PrinterDto& printer, bool reprint);
std::vector<std::uint8_t> render_bar_ticket_job(const OrderDto& order, const PrinterDto& printer,
                                                bool reprint);

void draw_test_sample(raster::Canvas& canvas, const PrinterDto& printer);
raster::Canvas layout_test_sample(const PrinterDto& printer);
// Plain text for cable and paper, the Arabic sample in each of the three image modes, then
// the sample receipt in the printer's own mode.
std::vector<std::uint8_t> render_test_page_job(const PrinterDto& printer);

}  // namespace printing
