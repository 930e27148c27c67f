// The WhatsApp hand-off shared by the inbox and the customers screen: the link command has
// already opened the chat; the message also goes to the clipboard in case it did not.
export interface WhatsAppLink {
  phone: string;
  text: string;
  url: string;
}

export interface HandOff {
  setError(text: string | null): void;
  setStatusNotice(text: string | null): void;
}

async function copied(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export async function openWhatsAppMessage(pending: Promise<WhatsAppLink>, { setError, setStatusNotice }: HandOff) {
  let link: WhatsAppLink;
  try {
    link = await pending;
  } catch (reason) {
    setError(reason instanceof Error ? reason.message : String(reason));
    return;
  }
  const pasted = await copied(link.text);
  setStatusNotice(
    `اتفتح واتساب برسالة لـ +${link.phone}. دوس «إرسال» هناك.` +
      (pasted ? " ولو مفتحش، الرسالة متنسخة: الصقها في واتساب." : ""),
  );
}
