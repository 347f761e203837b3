// Interface ids against their published text forms. On Linux the 16 bytes of an id are
// the 32 hexadecimal digits of its text form in order, each pair one byte; the COM byte
// order (Windows) would swap the first three groups, which these checks would catch.

#include "SDK/VstInterfaces.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The bytes of a text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", in text order.
std::array<uint8_t, 16> bytesOfText(const std::string& text)
{
    std::array<uint8_t, 16> bytes{};
    std::string digits;
    for (char c : text) {
        if (c != '-')
            digits += c;
    }
    EXPECT_EQ(digits.size(), 32u) << text;
    for (size_t i = 0; i < 16 && 2 * i + 1 < digits.size(); ++i)
        bytes[i] = uint8_t(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

std::array<uint8_t, 16> bytesOf(const v3_tuid id)
{
    std::array<uint8_t, 16> bytes{};
    std::copy(id, id + 16, bytes.begin());
    return bytes;
}

} // namespace

TEST(InterfaceIds, EqualTheirPublishedTextForms)
{
    struct Case
    {
        const char* name;
        const uint8_t* id;
        const char* text;
    };
    const Case cases[] = {
        // travesty's own: the byte order of every id taken from it
        {"travesty FUnknown", v3_funknown_iid, "00000000-0000-0000-C000-000000000046"},
        {"travesty IComponent", v3_component_iid, "E831FF31-F2D5-4301-928E-BBEE25697802"},
        // the three travesty lacks, in the C declarations and in the C++ interfaces
        {"v3_edit_controller2_iid", v3_edit_controller2_iid, "7F4EFE59-F320-4967-AC27-A3AEAFB63038"},
        {"v3_unit_handler_iid", v3_unit_handler_iid, "4B5147F8-4654-486B-8DAB-30BA163A3C56"},
        {"v3_channel_context_info_listener_iid", v3_channel_context_info_listener_iid,
         "0F194781-8D98-4ADA-BBA0-C1EFC011D8D0"},
        {"IEditController2::iid", IEditController2::iid, "7F4EFE59-F320-4967-AC27-A3AEAFB63038"},
        {"IUnitHandler::iid", IUnitHandler::iid, "4B5147F8-4654-486B-8DAB-30BA163A3C56"},
        {"IInfoListener::iid", ChannelContext::IInfoListener::iid, "0F194781-8D98-4ADA-BBA0-C1EFC011D8D0"},
        // the C++ interfaces' copies of travesty's
        {"FUnknown::iid", FUnknown::iid, "00000000-0000-0000-C000-000000000046"},
        {"IComponent::iid", IComponent::iid, "E831FF31-F2D5-4301-928E-BBEE25697802"},
        {"IAudioProcessor::iid", IAudioProcessor::iid, "42043F99-B7DA-453C-A569-E79D9AAEC33D"},
        {"IEditController::iid", IEditController::iid, "DCD7BBE3-7742-448D-A874-AACC979C759E"},
        {"IUnitInfo::iid", IUnitInfo::iid, "3D4BD6B5-913A-4FD2-A886-E768A5EB92C1"},
        {"IPluginFactory3::iid", IPluginFactory3::iid, "4555A2AB-C123-4E57-9B12-291036878931"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytesOf(c.id), bytesOfText(c.text));
    }
}

TEST(InterfaceIds, CppInterfacesCarryTravestysIds)
{
    struct Case
    {
        const char* name;
        const uint8_t* ours;
        const uint8_t* travesty;
    };
    const Case cases[] = {
        {"FUnknown", FUnknown::iid, v3_funknown_iid},
        {"IPluginBase", IPluginBase::iid, v3_plugin_base_iid},
        {"IBStream", IBStream::iid, v3_bstream_iid},
        {"IPluginFactory", IPluginFactory::iid, v3_plugin_factory_iid},
        {"IPluginFactory2", IPluginFactory2::iid, v3_plugin_factory_2_iid},
        {"IPluginFactory3", IPluginFactory3::iid, v3_plugin_factory_3_iid},
        {"IAttributeList", IAttributeList::iid, v3_attribute_list_iid},
        {"IMessage", IMessage::iid, v3_message_iid},
        {"IConnectionPoint", IConnectionPoint::iid, v3_connection_point_iid},
        {"IHostApplication", IHostApplication::iid, v3_host_application_iid},
        {"IComponentHandler", IComponentHandler::iid, v3_component_handler_iid},
        {"IParamValueQueue", IParamValueQueue::iid, v3_param_value_queue_iid},
        {"IParameterChanges", IParameterChanges::iid, v3_param_changes_iid},
        {"IEventList", IEventList::iid, v3_event_list_iid},
        {"IComponent", IComponent::iid, v3_component_iid},
        {"IAudioProcessor", IAudioProcessor::iid, v3_audio_processor_iid},
        {"IEditController", IEditController::iid, v3_edit_controller_iid},
        {"IUnitInfo", IUnitInfo::iid, v3_unit_information_iid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytesOf(c.ours), bytesOf(c.travesty));
    }
}
