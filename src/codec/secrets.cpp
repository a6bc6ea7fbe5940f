/*
 * Defines the fixed pass-phrases and key strings of orlo::secrets as string_view constants over
 * string literals. Each view therefore refers to storage that lasts for the whole program.
 */
#include "codec/secrets.h"

// orlo-devserver carries the same values; change them together.
namespace orlo::secrets {

// Adjacent literals join into one phrase with nothing added at the breaks, so re-wrapping the text
// must not insert any characters.
const std::string_view kSharedPhrase =
    "77CC589D-AE2D-4297-A514-91486EEE565A-5FC4970B-9622-415B-822B-5E5BDB4200B2-165C075E-5F26-41C9-BA4A-"
    "E553D7E77C44-27F6246B-EA79-45EC-8574-0E7C820029C7-D5F74BDD-E5DC-44B0-951D-E901F3F47E32-2ED6F328-B983-4C49-"
    "8B03-9C2F7594FF";
const std::string_view kLaunchPhrase = "7B1E5A93-C4D2-4F80-9A6E-31D7B0C2E5F4-0C8F2D61-B3A7-4B19-8D5C-6A2F9E4B7103";
const std::string_view kProfileOuterPhrase = "A71D94F2-6C3B-4E58-9D17-2F6E0B83C5AA";
const std::string_view kProfileInnerPhrase = "D3E0B6C9-27A4-4B96-B1E2-90C7A5F3D408";
const std::string_view kSkinPhrase = "E7A2C950-1B3D-4F68-8C24-5D9B0E6A7F13";
const std::string_view kCoderDefaultPassWord = "vK7#qR2m!Lx9@Tz4&Wn8$Hd";
const std::string_view kListServiceKey = "Gd8vQk3TzLw6YpJa";
const std::string_view kAccountServiceKey = "Wn4kTq8ZrB2vLx6HcY9sMe3PjD5uGa7fXh1RbK0tNw8EzQ2yVc6JmS4dLo9UiF3g";
const std::string_view kEnvFileMarker = "4meJnPyl";
const std::string_view kEnvFileKey = "k9HdLpQ2vs";
// The same literal joining applies here: the two pieces form a single value.
const std::string_view kChallengeKeyText =
    "vz6BVrn1sNh2nvYnP2MLR4yF/Z6vORYpGNHsS/Z+FSRj1AejFW3ECd6ZbuuOC+ScoiyVk1ReJI2JrAQQ80x/3zKXZpBTX0BIvilkHAiWYHl9b8Ba";
const std::string_view kAnswerKeyText = "4GaHa4AAkSquT4G/ODCfE5KsR4Nee8kza+i8OGbnjITr0NHDA7+X9EdP2Yg/";

}  // namespace orlo::secrets
