"""A speech server for Orca that writes what Orca would say to a file, a line an utterance,
instead of to a sound card (there is none where the tests run). Named by orca-launch.py."""
import os

from orca import speechserver


class SpeechServer(speechserver.SpeechServer):
    _instance = None

    @staticmethod
    def getFactoryName():
        return "Recording"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._instance is None:
            SpeechServer._instance = SpeechServer()
        return SpeechServer._instance

    @staticmethod
    def shutdownActiveServers():
        pass

    def __init__(self):
        super().__init__()
        # Line-buffered: the test reads it while Orca runs.
        self._out = open(os.environ["PELKO_SPEECH_FILE"], "a", buffering=1, encoding="utf-8")

    def _say(self, text):
        if text:
            self._out.write(" ".join(str(text).split()) + "\n")

    def getInfo(self):
        return [self.getFactoryName(), "recording"]

    def getVoiceFamilies(self):
        return []

    def speak(self, text=None, acss=None, interrupt=True):
        self._say(text)

    def speakCharacter(self, character, acss=None):
        self._say(character)

    def speakKeyEvent(self, event, acss=None):
        pass

    def sayAll(self, utteranceIterator, progressCallback):
        for context, acss in utteranceIterator:
            self._say(context.utterance)

    def stop(self):
        pass

    def shutdown(self):
        pass

    def reset(self, text=None, acss=None):
        pass
