#pragma once
// The three VST3 interfaces the travesty headers do not declare, written the way travesty
// writes its own: a C table of the methods after FUnknown's three, in the published
// order, and the interface id through travesty's V3_ID (so in Linux byte order). Hosts
// written against travesty use the tables; our C++ interfaces (VstInterfaces.h) take the
// ids from here.
//
//   IEditController2                  7F4EFE59-F320-4967-AC27-A3AEAFB63038
//   IUnitHandler                      4B5147F8-4654-486B-8DAB-30BA163A3C56
//   ChannelContext::IInfoListener     0F194781-8D98-4ADA-BBA0-C1EFC011D8D0

#include <travesty/base.h>
#include <travesty/message.h>

#include <stdint.h>

// IEditController2: the host's knob mode, the plug-in's help and about box.
struct v3_edit_controller2 {
    v3_result (V3_API* set_knob_mode)(void* self, int32_t mode);
    v3_result (V3_API* open_help)(void* self, v3_bool only_check);
    v3_result (V3_API* open_about_box)(void* self, v3_bool only_check);
};

static constexpr const v3_tuid v3_edit_controller2_iid =
    V3_ID(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);

// IUnitHandler, offered by a host's component handler: unit selection and program list
// changes made by the plug-in.
struct v3_unit_handler {
    v3_result (V3_API* notify_unit_selection)(void* self, int32_t unit_id);
    v3_result (V3_API* notify_program_list_change)(void* self, int32_t list_id, int32_t program_idx);
};

static constexpr const v3_tuid v3_unit_handler_iid =
    V3_ID(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);

// ChannelContext::IInfoListener: the host tells the plug-in about the channel it sits on.
struct v3_channel_context_info_listener {
    v3_result (V3_API* set_channel_context_infos)(void* self, struct v3_attribute_list** list);
};

static constexpr const v3_tuid v3_channel_context_info_listener_iid =
    V3_ID(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);

struct v3_edit_controller2_cpp : v3_funknown {
    v3_edit_controller2 ctrl2;
};

struct v3_unit_handler_cpp : v3_funknown {
    v3_unit_handler handler;
};

struct v3_channel_context_info_listener_cpp : v3_funknown {
    v3_channel_context_info_listener listener;
};
