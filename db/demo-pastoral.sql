-- The demo church's pastoral care: counselling notes and visits to a few
-- families, over the last months.

INSERT INTO `aconselhamento` (`data`, `aconselhamento`, `cod_mem`)
SELECT CURDATE() - INTERVAL n.d DAY, n.texto, m.`cod_mem`
FROM (SELECT 200 AS d, 'Conversa sobre a chegada do segundo filho e a rotina da família.' AS texto, 0 AS k
      UNION ALL SELECT 120, 'Acompanhamento após a mudança de emprego; oração pela adaptação.', 0
      UNION ALL SELECT 30, 'Preparação para o batismo dos filhos; dúvidas respondidas.', 0
      UNION ALL SELECT 90, 'Aconselhamento sobre o luto pela perda da mãe.', 1
      UNION ALL SELECT 15, 'Retorno: está mais serena e voltou a participar dos cultos.', 1) AS n
JOIN (SELECT `cod_mem`, ROW_NUMBER() OVER (ORDER BY `cod_mem`) - 1 AS k FROM `membros`
      WHERE `nomec` IN ('JOSÉ CARLOS PEREIRA', 'MARIA APARECIDA SOUZA')) AS m ON m.k = n.k;

INSERT INTO `visitapastor` (`data`, `observacao`, `cod_mem`)
SELECT CURDATE() - INTERVAL v.d DAY, v.texto, m.`cod_mem`
FROM (SELECT 150 AS d, 'Visita de boas-vindas à família; oração pela casa nova.' AS texto, 0 AS k
      UNION ALL SELECT 40, 'Visita após a cirurgia; recuperação tranquila.', 0
      UNION ALL SELECT 70, 'Visita com a equipe de diáconos; entrega de cesta básica.', 1
      UNION ALL SELECT 10, 'Visita de acompanhamento; família bem.', 1
      UNION ALL SELECT -7, 'Visita marcada para o aniversário de casamento.', 2) AS v
JOIN (SELECT `cod_mem`, ROW_NUMBER() OVER (ORDER BY `cod_mem`) - 1 AS k FROM `membros`
      WHERE `nomec` IN ('JOSÉ CARLOS PEREIRA', 'MARIA APARECIDA SOUZA', 'PEDRO HENRIQUE LIMA')) AS m ON m.k = v.k;
