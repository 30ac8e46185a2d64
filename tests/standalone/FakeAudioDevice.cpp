/*
 * Provides a device type that hands out fake devices by name, and a device that records whatever
 * channels, rate and buffer size it is opened with. A manager calls open, then start, which keeps
 * a single callback; close and stop drop it. Nothing runs on its own thread: renderBlock, called
 * by a test, feeds one block through the stored callback on the calling thread.
 */
#include "FakeAudioDevice.h"

namespace kav41test
{
FakeAudioDevice::FakeAudioDevice(const juce::String& deviceName, const juce::String& deviceTypeName,
                                 juce::StringArray outputs, juce::StringArray inputs)
    : juce::AudioIODevice(deviceName, deviceTypeName)
    , outputNames(std::move(outputs))
    , inputNames(std::move(inputs))
{
}

FakeAudioDevice::~FakeAudioDevice()
{
    close();
}

juce::String FakeAudioDevice::open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                   double rate, int size)
{
    // Closing first detaches any running callback. A failed open therefore leaves the device
    // closed and without a callback.
    close();
    if (rate == kFailingRateHz)
        return "Test device cannot run at 96000 Hz";

    activeInputs = inputChannels;
    // Bits at or above the number of channel names are cleared. For example, requesting 0b1111 on
    // three outputs stores 0b0111.
    activeInputs.setRange(inputNames.size(), 256, false);
    activeOutputs = outputChannels;
    activeOutputs.setRange(outputNames.size(), 256, false);
    // A rate of zero falls back to 44100 Hz, and a size of zero or less to the default of 256.
    sampleRate = rate > 0.0 ? rate : 44100.0;
    bufferSize = size > 0 ? size : getDefaultBufferSize();
    opened = true;
    return {};
}

void FakeAudioDevice::close()
{
    stop();
    opened = false;
}

void FakeAudioDevice::start(juce::AudioIODeviceCallback* newCallback)
{
    // The callback is told the device is about to start before it is stored, so it is prepared
    // before any block reaches it.
    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart(this);
    callback = newCallback;
}

void FakeAudioDevice::stop()
{
    // The pointer is cleared before the old callback is notified, so a second stop or close
    // notifies nothing.
    if (auto* old = std::exchange(callback, nullptr))
        old->audioDeviceStopped();
}

void FakeAudioDevice::renderBlock(float inputValue)
{
    // Each buffer gets at least one channel, so the pointer arrays exist even with no active
    // channels. The callback is still passed the real active counts, which may be zero.
    juce::AudioBuffer<float> inputs(juce::jmax(1, activeInputs.countNumberOfSetBits()), bufferSize);
    juce::AudioBuffer<float> outputs(juce::jmax(1, activeOutputs.countNumberOfSetBits()), bufferSize);
    for (int channel = 0; channel < inputs.getNumChannels(); ++channel)
        juce::FloatVectorOperations::fill(inputs.getWritePointer(channel), inputValue, bufferSize);

    if (callback != nullptr)
        callback->audioDeviceIOCallbackWithContext(inputs.getArrayOfReadPointers(), activeInputs.countNumberOfSetBits(),
                                                   outputs.getArrayOfWritePointers(),
                                                   activeOutputs.countNumberOfSetBits(), bufferSize, {});
}

FakeAudioDeviceType::FakeAudioDeviceType(const juce::String& name, bool separateInputsAndOutputs,
                                         juce::StringArray outputs, juce::StringArray inputs)
    : juce::AudioIODeviceType(name)
    , separate(separateInputsAndOutputs)
    , outputChannelNames(std::move(outputs))
    , inputChannelNames(std::move(inputs))
{
}

juce::StringArray FakeAudioDeviceType::getDeviceNames(bool wantInputNames) const
{
    // Only a type with separate inputs and outputs has its own input list, "Test Input". Otherwise
    // both directions list "Test Output" and "Test Spare".
    if (wantInputNames && separate)
        return {"Test Input"};
    return {"Test Output", "Test Spare"};
}

int FakeAudioDeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const
{
    if (device == nullptr)
        return -1;
    // A device is found by name in the list for the asked direction; an unknown name gives -1.
    return getDeviceNames(asInput).indexOf(device->getName());
}

juce::AudioIODevice* FakeAudioDeviceType::createDevice(const juce::String& outputDeviceName,
                                                       const juce::String& inputDeviceName)
{
    // The output name is preferred as the device name, and with both names empty no device is
    // made. Channel names are given only to a side that was named, so an output-only device has no
    // inputs.
    const auto name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
    if (name.isEmpty())
        return nullptr;
    return new FakeAudioDevice(name, getTypeName(),
                               outputDeviceName.isNotEmpty() ? outputChannelNames : juce::StringArray(),
                               inputDeviceName.isNotEmpty() ? inputChannelNames : juce::StringArray());
}

FakeAudioDevice* currentFakeDevice(juce::AudioDeviceManager& manager)
{
    // Returns null when no device is open or the current device is of another type.
    return dynamic_cast<FakeAudioDevice*>(manager.getCurrentAudioDevice());
}
} // namespace kav41test
